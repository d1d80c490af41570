// What a report shows of one continuous read, worked out from its log lines:
// the counts, the failure texts, the longest good stretch, and the counts of
// each interval of a timeline that fits in about 40 lines.  Where the lines
// carry the read's totals, the counts are theirs, and only the passes
// between two lines are spread over the time between them: exactly where
// the outcome held from one line to the next.  In the logs of the first
// format the counts follow from the changes of the outcome.  The read's
// sweep (read_sweep.h) builds it; here are its parts and the steps it takes.
#pragma once

#include "clock/clocks.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace linux_layer {

// Failed passes by text after pass `passes`, from a heartbeat or the stop.
struct text_tally {
    std::uint64_t passes = 0, failed = 0;
    std::map<std::string, std::uint64_t> texts;
};

struct text_count {
    std::string text;
    std::uint64_t passes;
};

struct outcome_counts {
    std::uint64_t passes = 0, failed = 0, soft = 0;
    std::map<std::string, std::uint64_t> texts; // failed passes by text
};

struct timeline_interval {
    wall_time start, end;
    outcome_counts counts;
    // The passes ended by the part of the interval the read ran, with the
    // share of the one under way at either end: for a rate.
    double passes_by_start = 0, passes_by_end = 0;
};

struct good_stretch {
    std::uint64_t passes = 0;
    wall_time from, to;
    bool placed = true; // false: the stop tells its length, the lines not where it was
};

struct read_timeline {
    outcome_counts totals;
    std::vector<text_count> texts; // the most frequent first
    good_stretch longest_good;
    std::chrono::nanoseconds step{0};
    std::vector<timeline_interval> intervals;
};

// The steps a timeline takes, the finest first, while it fits; beyond a
// day, whole days.
inline constexpr std::chrono::seconds timeline_steps[] = {
    std::chrono::seconds(1),   std::chrono::seconds(2),   std::chrono::seconds(5),     std::chrono::seconds(10),
    std::chrono::seconds(15),  std::chrono::seconds(30),  std::chrono::minutes(1),     std::chrono::minutes(2),
    std::chrono::minutes(5),   std::chrono::minutes(10),  std::chrono::minutes(15),    std::chrono::minutes(30),
    std::chrono::hours(1),     std::chrono::hours(2),     std::chrono::hours(3),       std::chrono::hours(6),
    std::chrono::hours(12),    std::chrono::hours(24)};

// The interval steps a timeline may take, on the clock's own boundaries.
std::chrono::nanoseconds interval_step(wall_time from, wall_time to, long zone_offset_s, std::size_t most_intervals);

// The local clock's boundary at or before `at`: a whole number of steps
// since the epoch of the writer's local time.
wall_time boundary_before(wall_time at, std::chrono::nanoseconds step, long zone_offset_s);

// `failed` passes among texts in proportion to `weights` (largest remainder
// first); all to `fallback` where no weight is given.
std::map<std::string, std::uint64_t> shared_out(std::uint64_t failed, const std::map<std::string, std::uint64_t> &weights,
                                                const std::string &fallback);

} // namespace linux_layer
