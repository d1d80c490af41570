// What a scan's map says of its sectors, for cf --report MAP: each run of
// equal sectors judged by its counts, the sectors by verdict, the runs that
// failed or were soft worst first, and the worst tracks or regions.  Worked
// out from the extents alone, so that a map of a 2 TB disk costs no memory
// per sector.
#pragma once

#include "reports/scan_map.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace linux_layer {

// A sector's verdict over the passes that reached it.
enum class map_verdict { first_try, tries_unknown, soft, failed_some, failed_every, unread };
constexpr int map_verdicts = 6;
map_verdict verdict_of(const scan_extent &extent);
const char *verdict_name(map_verdict verdict);

// The classes of the picture's colours, from best to worst: a cell of several
// sectors takes its worst one.
enum class rate_class { none, unread, tries_unknown, soft, under_1, under_10, under_50, half_or_more, every_pass };
constexpr int rate_classes = 9;
rate_class rate_class_of(const scan_extent &extent);

struct verdict_counts {
    std::uint64_t sectors[map_verdicts] = {};
    std::uint64_t &operator[](map_verdict v) { return sectors[static_cast<int>(v)]; }
    std::uint64_t operator[](map_verdict v) const { return sectors[static_cast<int>(v)]; }
};
verdict_counts verdicts_of(const scan_map &map);

// Whether the map's sectors lie on tracks: a geometry that holds the range.
bool map_has_tracks(const scan_map &map);

// "C2 H1 S11"; "" where the sector lies on no track.
std::string place_text(const scan_map &map, std::uint64_t sector);
// "C2 H1" of the track that holds `sector`.
std::string track_text(const scan_map &map, std::uint64_t sector);

// The runs that failed or were soft, worst first: those that failed on
// every pass, then by their failure rate, their failed and soft passes.
// At most `most`, and how many there are in all.
struct worst_runs {
    std::vector<scan_extent> runs;
    std::uint64_t total_runs = 0, total_sectors = 0;
};
worst_runs worst_runs_of(const scan_map &map, std::size_t most);

// A track, or a region of region_sectors where the map has none, with what
// failed in it.
struct map_region {
    std::uint64_t first = 0, count = 0;
    std::uint64_t failed_sectors = 0, failed_every_pass = 0, soft_sectors = 0;
    std::uint64_t failed_reads = 0, soft_reads = 0;
};
constexpr std::uint64_t region_sectors = 2048;

// Up to `most` tracks or regions, worst first: by the sectors that failed
// on every pass, then by failed reads, then soft reads; none where all read well.
std::vector<map_region> worst_regions_of(const scan_map &map, std::size_t most);

} // namespace linux_layer
