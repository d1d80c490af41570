/*
 * Reads the two disk sizes of a run, split at the first comma, into a local copy, so a failure
 * leaves the caller's sizes alone; equal sizes such as "720,720" are refused.
 */
#include "launcher/disk_types.h"

#include "text/decimal.h"

namespace linux_layer {

bool parse_disk_types(const std::string &text, disk_types &types)
{
    std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    disk_types parsed{};
    if (!parse_decimal(text.substr(0, comma), 1, 65535, parsed.side0_sectors) ||
        !parse_decimal(text.substr(comma + 1), 1, 65535, parsed.side1_sectors) ||
        parsed.side0_sectors >= parsed.side1_sectors)
        return false;
    types = parsed;
    return true;
}

} // namespace linux_layer
