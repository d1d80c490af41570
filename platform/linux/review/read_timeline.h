// What a report shows of one continuous read, worked out from its log lines:
// the counts, the failure texts, the longest good stretch, and the counts of
// each interval of a timeline that fits in about 40 lines.  Where the lines
// carry the read's totals, the counts are theirs, and only the passes
// between two lines are spread over the time between them: exactly where
// the outcome held from one line to the next.  In the logs of the first
// format the counts follow from the changes of the outcome.
#pragma once

#include "clock/clocks.h"
#include "review/log_reader.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace linux_layer {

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

read_timeline timeline_of(const continuous_read &read, std::size_t most_intervals = 40);

// The interval steps a timeline may take, on the clock's own boundaries.
std::chrono::nanoseconds interval_step(wall_time from, wall_time to, long zone_offset_s, std::size_t most_intervals);

// The passes ended by `at`, with the share of the one under way: for a rate.
double passes_by(const continuous_read &read, wall_time at);

// The end of pass `pass` as the log places it (0: the start of the read).
wall_time pass_end(const continuous_read &read, std::uint64_t pass);

} // namespace linux_layer
