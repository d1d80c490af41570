// What a report keeps of one whole-disk scan in a log (cf --scan --log):
// the start line's medium and range, the latest counts, a line a pass, the
// sectors the outcome lines named, and the stop's failing runs.  Bounded
// whatever the log holds: the writer's stop names at most 1,000 runs, and
// the rest is kept up to the limits below.
#pragma once

#include "clock/clocks.h"
#include "drives/geometry.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace linux_layer {

// The sectors of the range by their verdict over every pass so far.
struct scan_sector_totals {
    std::uint64_t read = 0, soft = 0, failed = 0, unread = 0;
};

// Where a scan line says the scan is.
struct scan_position {
    std::uint64_t pass = 1, next = 0, done = 0;
    scan_sector_totals totals;
    std::uint64_t elapsed_ms = 0;
};

// A run of failing sectors as the stop line names it.
struct scan_failing_run {
    std::uint64_t first = 0, count = 0, failed = 0;
    std::uint8_t code = 0;
};

// The end of one pass.
struct scan_pass_end {
    std::uint64_t pass = 0;
    wall_time at;
    scan_position counts;
};

// The most of what is kept of the lines between the start and the stop.
inline constexpr std::size_t most_scan_pass_lines = 1000;
inline constexpr std::size_t most_named_sectors = 1000;

struct scan_run {
    std::size_t line = 0; // of its start, from 1
    char drive = '?';
    std::string path;
    std::uint64_t first = 0, count = 0, medium_sectors = 0;
    geometry shape; // not known where the medium has no tracks
    std::string serial, sector0; // empty: none
    std::optional<std::uint64_t> passes_asked; // none: no pass limit
    wall_time start, end;
    long zone_offset_s = 0;

    scan_position latest;
    std::string latest_from; // the event whose counts those are

    std::vector<scan_pass_end> pass_ends; // the first most_scan_pass_lines
    std::uint64_t pass_ends_left_out = 0;

    // The sectors the outcome lines named, by how many of those lines named
    // them (the outcome lines are paced: some reads go unnamed).
    std::map<std::uint64_t, std::uint64_t> named_failed, named_soft;
    std::uint64_t named_left_out = 0; // names past most_named_sectors

    bool stopped = false;
    std::string stopped_by;
    std::vector<scan_failing_run> failing; // in sector order
    std::uint64_t failing_runs = 0, failing_total = 0;
};

} // namespace linux_layer
