/*
 * Turns sector numbers into cylinder, head and sector names, and ranks the parts of a scan where
 * reads failed or were soft. Every name goes through scan_place_of, and the overloads that take a
 * map first ask map_has_tracks, so a map is named by track throughout or not at all. The ranking
 * makes the same test to choose its unit, then spreads the map's extents over numbered regions,
 * sorts these and cuts the list.
 */
#include "reports/map_regions.h"

#include <algorithm>
#include <map>

namespace linux_layer {

std::optional<scan_place> scan_place_of(const geometry &shape, std::uint64_t sector)
{
    if (!shape.known())
        return std::nullopt;
    std::uint64_t per_cylinder = std::uint64_t{shape.heads} * shape.sectors;
    if (sector / per_cylinder >= shape.cylinders)
        return std::nullopt;
    // With 2 heads, 18 sectors a track and first_sector 1, sector 100 gives cylinder 100 / 36 = 2,
    // head 100 / 18 % 2 = 1 and sector 100 % 18 + 1 = 11: C2 H1 S11.
    return scan_place{sector / per_cylinder, static_cast<std::uint32_t>(sector / shape.sectors % shape.heads),
                      static_cast<std::uint32_t>(sector % shape.sectors + shape.first_sector)};
}

std::string track_text(const geometry &shape, std::uint64_t sector)
{
    std::optional<scan_place> at = scan_place_of(shape, sector);
    if (!at)
        return "";
    return "C" + std::to_string(at->cylinder) + " H" + std::to_string(at->head);
}

std::string place_text(const geometry &shape, std::uint64_t sector)
{
    std::optional<scan_place> at = scan_place_of(shape, sector);
    if (!at)
        return "";
    return track_text(shape, sector) + " S" + std::to_string(at->sector);
}

bool map_has_tracks(const scan_map &map)
{
    const geometry &g = map.medium.shape;
    // The end of the range is compared, so a map that runs even one sector past the last track
    // counts as having none.
    return g.known() && map.first + map.count <= std::uint64_t{g.cylinders} * g.heads * g.sectors;
}

std::string place_text(const scan_map &map, std::uint64_t sector)
{
    return map_has_tracks(map) ? place_text(map.medium.shape, sector) : "";
}

std::string track_text(const scan_map &map, std::uint64_t sector)
{
    return map_has_tracks(map) ? track_text(map.medium.shape, sector) : "";
}

std::vector<map_region> worst_regions_of(const scan_map &map, std::size_t most)
{
    std::uint64_t length = map_has_tracks(map) ? map.medium.shape.sectors : region_sectors;
    // Only the regions where something failed or was soft.  The regions that
    // lie wholly inside one run are all alike, and the sort keeps the first
    // of equals first: `most` of them stand for the rest.
    std::map<std::uint64_t, map_region> by_number;
    auto add = [&](const scan_extent &e, std::uint64_t number) {
        std::uint64_t region_first = number * length;
        // Held at the largest value, as the end of a region near the top of the range would wrap
        // to a small number.
        std::uint64_t region_end = region_first > UINT64_MAX - length ? UINT64_MAX : region_first + length;
        std::uint64_t from = std::max(region_first, e.first), to = std::min(region_end, e.first + e.count);
        // The first extent to touch a region creates it with zero counts; later extents add to the
        // same one.
        map_region &region = by_number[number];
        // Clipped to the map, so that a scan which starts or ends inside a track reports only the
        // sectors it covered.
        region.first = std::max(region_first, map.first);
        region.count = std::min(region_end, map.first + map.count) - region.first;
        std::uint64_t n = to - from;
        // A sector that both failed and was soft counts among the failed sectors only, though its
        // soft reads are still added below.
        if (e.failed > 0) {
            region.failed_sectors += n;
            if (e.read == 0)
                region.failed_every_pass += n;
        } else {
            region.soft_sectors += n;
        }
        // The extent's figures hold for each of its sectors: 10 sectors with failed at 3 add 30
        // failed reads.
        region.failed_reads += n * e.failed;
        region.soft_reads += n * e.soft;
    };
    for (const scan_extent &e : map.extents) {
        if (e.failed == 0 && e.soft == 0)
            continue;
        // Needs an extent of at least one sector, since the last sector is first + count - 1.
        std::uint64_t low = e.first / length, high = (e.first + e.count - 1) / length;
        add(e, low);
        // The two end regions are added whatever the limit, as they may be covered in part or
        // shared with other extents. With most at 3, low at 10 and high at 1000, the regions added
        // are 10, 11, 12, 13 and 1000.
        for (std::uint64_t number = low + 1; number < high && number - low <= most; ++number)
            add(e, number);
        if (high != low)
            add(e, high);
    }
    std::vector<map_region> regions;
    // The map yields its regions by rising number, which makes the lowest sectors the first of
    // equals in the stable sort.
    for (const auto &[number, region] : by_number)
        regions.push_back(region);
    std::stable_sort(regions.begin(), regions.end(), [](const map_region &a, const map_region &b) {
        if (a.failed_every_pass != b.failed_every_pass)
            return a.failed_every_pass > b.failed_every_pass;
        if (a.failed_reads != b.failed_reads)
            return a.failed_reads > b.failed_reads;
        return a.soft_reads > b.soft_reads;
    });
    if (regions.size() > most)
        regions.resize(most);
    return regions;
}

} // namespace linux_layer
