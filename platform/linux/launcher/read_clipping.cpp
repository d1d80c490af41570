/*
 * Works out what the menu's range rules leave of a --read and words each difference, without
 * starting the read. The first sector is clamped before the count, because the room left depends
 * on where the read then starts.
 */
#include "launcher/read_clipping.h"

#include <algorithm>
#include <cstdint>

namespace linux_layer {

namespace {

// The menu's N takes at most this many (max_sector_count in the program).
constexpr std::uint32_t most_sectors = 100;

} // namespace

std::string read_clipping_note(const read_request &request, disk_types types)
{
    if (!request.letter)
        return "";
    // Sectors count from 0, hence the less one. A request without a side is measured against side
    // 0.
    std::uint32_t last = (request.side == '1' ? types.side1_sectors : types.side0_sectors) - 1u;
    std::uint32_t first = std::min<std::uint32_t>(request.first_sector, last);
    std::uint32_t asked = request.count ? *request.count : 1;
    std::uint32_t count = std::min(asked, most_sectors);
    // With last 719, first 700 and 50 asked, 719 - 700 + 1 leaves 20.
    if (count > last - first + 1)
        count = last - first + 1;

    std::string said;
    if (first != request.first_sector)
        said = "sector " + std::to_string(request.first_sector) + " is past the last, " + std::to_string(last) +
               "; reading from " + std::to_string(first);
    if (count != asked) {
        if (!said.empty())
            said += "; ";
        said += std::to_string(asked) + " sectors";
        if (asked > most_sectors)
            said += " is more than " + std::to_string(most_sectors);
        // Only when the cap alone does not explain the cut.
        if (count < std::min(asked, most_sectors))
            said += std::string(asked > most_sectors ? ", and" : "") + " from " + std::to_string(first) +
                    " pass the last sector, " + std::to_string(last);
        said += "; reading " + std::to_string(count);
    }
    if (said.empty())
        return "";
    return "cf: --read " + request.text + ": " + said + "\n";
}

} // namespace linux_layer
