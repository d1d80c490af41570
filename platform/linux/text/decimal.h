// Numbers as the launcher and the sim: maps are typed: plain decimal, one rule
// for every option and key, so that the same text is taken the same way anywhere.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace linux_layer {

// A whole number in decimal digits only, from `least` to `most`: no sign, no
// blanks, no other base.  Leading zeros are taken at any length ("007" is 7).
// Empty text, anything else and a value out of the range give nothing.
std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t least, std::uint64_t most);

// The same as any integer type that holds `most`, named as in
// parse_decimal<std::uint16_t>(text, 1, 65535); `least` is 0 or more.
template <std::integral Number>
std::optional<Number> parse_decimal(std::string_view text, std::type_identity_t<Number> least,
                                    std::type_identity_t<Number> most)
{
    std::optional<std::uint64_t> number =
        parse_decimal(text, static_cast<std::uint64_t>(least), static_cast<std::uint64_t>(most));
    if (!number)
        return std::nullopt;
    return static_cast<Number>(*number);
}

enum class fraction_fault {
    none,
    not_plain_decimal, // not digits with one optional point: a sign, a blank, an exponent, hex
    outside_0_to_1,
};

// A fraction from 0 to 1 in plain decimal: "0.25", ".5", "1", "1.0".  Sets
// `value` only when it is taken.
fraction_fault parse_fraction(std::string_view text, double &value);

} // namespace linux_layer
