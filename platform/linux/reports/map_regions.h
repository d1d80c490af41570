// The places and the worst tracks or regions of a scan: "C2 H1 S11" of a
// sector, and the tracks (or regions of region_sectors, where the medium has
// none) ranked by what failed in them.  One home for the scan's summary, the
// report of a map and the report of a scan's log, so that all three name a
// sector alike.
#pragma once

#include "drives/geometry.h"
#include "reports/scan_map.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace linux_layer {

// C/H/S of a sector of a medium with tracks, its sectors numbered from the
// geometry's first; none without tracks or past the last cylinder.
struct scan_place {
    std::uint64_t cylinder = 0;
    std::uint32_t head = 0, sector = 0;
};
std::optional<scan_place> scan_place_of(const geometry &shape, std::uint64_t sector);

// "C2 H1 S11", or "" where the sector lies on no track.
std::string place_text(const geometry &shape, std::uint64_t sector);
// "C2 H1" of the track that holds `sector`, or "".
std::string track_text(const geometry &shape, std::uint64_t sector);

// Whether the map's sectors lie on tracks: a geometry that holds the range.
bool map_has_tracks(const scan_map &map);

// The same of a map's sector: "" where the map has no tracks.
std::string place_text(const scan_map &map, std::uint64_t sector);
std::string track_text(const scan_map &map, std::uint64_t sector);

// A track, or a region of region_sectors where the map has none, with what
// failed in it.
struct map_region {
    std::uint64_t first = 0, count = 0;
    std::uint64_t failed_sectors = 0, failed_every_pass = 0, soft_sectors = 0;
    std::uint64_t failed_reads = 0, soft_reads = 0;
};
constexpr std::uint64_t region_sectors = 2048;

// Up to `most` tracks or regions, worst first: by the sectors that failed
// on every pass, then by failed reads, then soft reads, the first of equals
// first; none where all read well.  Bounded by `most` and the extents, not
// by the sectors: a disk that failed whole costs no memory a region.
std::vector<map_region> worst_regions_of(const scan_map &map, std::size_t most);

} // namespace linux_layer
