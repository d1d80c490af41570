// What a scan's map says of its sectors, for cf --report MAP: each run of
// equal sectors judged by its counts, the sectors by verdict, and the runs
// that failed or were soft worst first (the worst tracks or regions, and the
// places, are reports/map_regions.h's).  Worked out from the extents alone,
// so that a map of a 2 TB disk costs no memory per sector.
#pragma once

#include "reports/map_regions.h"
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

// The runs that failed or were soft, worst first: those that failed on
// every pass, then by their failure rate, their failed and soft passes.
// At most `most`, and how many there are in all.
struct worst_runs {
    std::vector<scan_extent> runs;
    std::uint64_t total_runs = 0, total_sectors = 0;
};
worst_runs worst_runs_of(const scan_map &map, std::size_t most);

} // namespace linux_layer
