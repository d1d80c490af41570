/*
 * Turns a typed length of time into seconds, trying the whole text as a plain number first and
 * then reading it as number-and-letter parts from left to right. A plain number outside the range
 * fails the second reading too, since it has no letter. The running total is checked after each
 * part, the lower bound only at the end.
 */
#include "text/duration_text.h"

#include "text/decimal.h"

namespace linux_layer {

std::optional<std::chrono::seconds> parse_duration(std::string_view text, std::uint64_t least_s,
                                                   std::uint64_t most_s)
{
    if (std::optional<std::uint64_t> plain = parse_decimal(text, least_s, most_s))
        return std::chrono::seconds(static_cast<long long>(*plain));
    struct unit {
        char letter;
        std::uint64_t seconds;
    };
    constexpr unit units[] = {{'h', 3600}, {'m', 60}, {'s', 1}};
    std::uint64_t total = 0;
    std::size_t next_unit = 0; // units come in order, each once
    while (!text.empty()) {
        std::size_t digits = text.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string_view::npos)
            return std::nullopt;
        // The search starts after the last unit used, so "30m1h" and "1h2h" find no match and are
        // refused.
        std::size_t u = next_unit;
        while (u < std::size(units) && units[u].letter != text[digits])
            ++u;
        if (u == std::size(units))
            return std::nullopt;
        // Each part alone within the range keeps the sum from wrapping.
        std::optional<std::uint64_t> count = parse_decimal(text.substr(0, digits), 0, most_s / units[u].seconds);
        if (!count)
            return std::nullopt;
        total += *count * units[u].seconds;
        if (total > most_s)
            return std::nullopt;
        next_unit = u + 1;
        text.remove_prefix(digits + 1);
    }
    // Empty text never enters the loop and leaves `next_unit` at 0.
    if (next_unit == 0 || total < least_s)
        return std::nullopt;
    return std::chrono::seconds(static_cast<long long>(total));
}

} // namespace linux_layer
