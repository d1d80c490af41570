/*
 * Splits the text at its first '+' or '-' and turns either form into a first sector and a count.
 * Without a mark the count stays unset, which differs from a typed count of 0.
 */
#include "text/sector_range.h"

#include "text/decimal.h"

#include <limits>

namespace linux_layer {

std::optional<sector_range> parse_sector_range(std::string_view text, std::uint64_t last_sector,
                                               std::uint64_t most_sectors)
{
    // A second mark stays in `rest`, where parse_decimal refuses it.
    std::size_t mark = text.find_first_of("+-");
    std::optional<std::uint64_t> first = parse_decimal(text.substr(0, mark), 0, last_sector);
    if (!first)
        return std::nullopt;
    if (mark == std::string_view::npos)
        return sector_range{*first, std::nullopt};
    std::string_view rest = text.substr(mark + 1);
    if (text[mark] == '+') {
        std::optional<std::uint64_t> count = parse_decimal(rest, 0, most_sectors);
        if (!count)
            return std::nullopt;
        return sector_range{*first, count};
    }
    // Using FIRST as the lower bound refuses a reversed range such as 9-5.
    std::optional<std::uint64_t> last = parse_decimal(rest, *first, last_sector);
    // The count of 0-MAX would not fit in 64 bits.
    if (!last || *last - *first >= most_sectors)
        return std::nullopt;
    return sector_range{*first, *last - *first + 1};
}

} // namespace linux_layer
