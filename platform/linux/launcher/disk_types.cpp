#include "launcher/disk_types.h"

namespace linux_layer {

namespace {

// A size in sectors: decimal digits only, 1 to 65535.
bool parse_size(const std::string &text, std::uint16_t &size)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long value = 0;
    for (char digit : text) {
        value = value * 10 + static_cast<unsigned long>(digit - '0');
        if (value > 65535)
            return false;
    }
    if (value < 1)
        return false;
    size = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

bool parse_disk_types(const std::string &text, disk_types &types)
{
    std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    disk_types parsed{};
    if (!parse_size(text.substr(0, comma), parsed.side0_sectors) ||
        !parse_size(text.substr(comma + 1), parsed.side1_sectors) || parsed.side0_sectors >= parsed.side1_sectors)
        return false;
    types = parsed;
    return true;
}

} // namespace linux_layer
