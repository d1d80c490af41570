// Numbers as the launcher and the sim: maps are typed: plain decimal, one rule
// for every option and key, so that the same text is taken the same way anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace linux_layer {

// A whole number in decimal digits only, from `least` to `most`: no sign, no
// blanks, no other base.  Leading zeros are taken at any length ("007" is 7).
// Empty text, anything else and a value out of the range give nothing.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t least, std::uint64_t most);

enum class fraction_fault {
    none,
    not_plain_decimal, // not digits with one optional point: a sign, a blank, an exponent, hex
    outside_0_to_1,
};

// A fraction from 0 to 1 in plain decimal: "0.25", ".5", "1", "1.0".  Sets
// `value` only when it is taken.
fraction_fault parse_fraction(std::string_view text, double &value);

} // namespace linux_layer
