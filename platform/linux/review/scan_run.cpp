/*
 * Turns a sector number, counted from 0, into cylinder, head and sector, as numbers or as text,
 * where the geometry is known.
 */
#include "review/scan_run.h"

namespace linux_layer {

std::optional<scan_place> scan_place_of(const geometry &shape, std::uint64_t sector)
{
    if (!shape.known())
        return std::nullopt;
    std::uint64_t per_cylinder = std::uint64_t{shape.heads} * shape.sectors;
    if (sector / per_cylinder >= shape.cylinders)
        return std::nullopt;
    // With 16 heads, 63 sectors a track and first_sector 1, sector 1100 gives C1 H1 S30: 1100 / 63
    // is 17, and 17 % 16 is 1.
    return scan_place{sector / per_cylinder, static_cast<std::uint32_t>(sector / shape.sectors % shape.heads),
                      static_cast<std::uint32_t>(sector % shape.sectors + shape.first_sector)};
}

std::string scan_place_text(const geometry &shape, std::uint64_t sector)
{
    std::optional<scan_place> at = scan_place_of(shape, sector);
    if (!at)
        return "";
    return "C" + std::to_string(at->cylinder) + " H" + std::to_string(at->head) + " S" + std::to_string(at->sector);
}

} // namespace linux_layer
