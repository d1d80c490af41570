#include "text/decimal.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace linux_layer {

namespace {

bool all_digits(std::string_view text) { return text.find_first_not_of("0123456789") == std::string_view::npos; }

} // namespace

std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t least, std::uint64_t most)
{
    // from_chars alone would stop at the first non-digit and leave the rest unread.
    if (text.empty() || !all_digits(text))
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < least || value > most)
        return std::nullopt;
    return value;
}

fraction_fault parse_fraction(std::string_view text, double &value)
{
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view part = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.size() + part.size() == 0 || !all_digits(whole) || !all_digits(part))
        return fraction_fault::not_plain_decimal;

    // Compared as text, so that 1.000000000000000000001 is above 1 though no double tells it from 1.
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    bool fraction_digits = part.find_first_not_of('0') != std::string_view::npos;
    if (whole.size() > 1 || (whole.size() == 1 && (whole[0] > '1' || fraction_digits)))
        return fraction_fault::outside_0_to_1;

    double parsed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::fixed);
    // Out of range here is only a value below the smallest double: as good as 0.
    if (error == std::errc::result_out_of_range)
        parsed = 0;
    else if (error != std::errc{} || end != text.data() + text.size())
        return fraction_fault::not_plain_decimal;
    value = parsed;
    return fraction_fault::none;
}

} // namespace linux_layer
