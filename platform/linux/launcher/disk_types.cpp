/*
 * Splits the text at its first comma and parses each half as a decimal size, giving a pair only
 * when both hold.
 */
#include "launcher/disk_types.h"

#include "text/decimal.h"

namespace linux_layer {

std::optional<disk_types> parse_disk_types(const std::string &text)
{
    std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    std::optional<std::uint16_t> side0 = parse_decimal<std::uint16_t>(text.substr(0, comma), 1, 65535);
    std::optional<std::uint16_t> side1 = parse_decimal<std::uint16_t>(text.substr(comma + 1), 1, 65535);
    // Equal sizes fail too: "720,720" gives none.
    if (!side0 || !side1 || *side0 >= *side1)
        return std::nullopt;
    return disk_types{*side0, *side1};
}

} // namespace linux_layer
