// The decimal digits of a number, for every text the Linux layer writes by
// hand.  std::to_chars takes no locale, allocates nothing and takes no lock,
// so the reports and the redraw can use it from a signal handler.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace linux_layer {

// The most digits a 64-bit number has.
constexpr std::size_t most_digits = 20;

// Writes the digits of `value` at `out`, with no sign, no leading zeros and
// no terminator; returns their end.  `out` needs room for those digits only.
inline char *put_digits(char *out, std::uint64_t value)
{
    char digits[most_digits] = {}; // zeroed only so that GCC sees no unset byte copied
    const char *end = std::to_chars(digits, digits + most_digits, value).ptr;
    auto length = static_cast<std::size_t>(end - digits);
    std::memcpy(out, digits, length);
    return out + length;
}

} // namespace linux_layer
