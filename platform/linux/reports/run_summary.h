// The summary of a run on standard error, once the terminal is restored: one
// short block for each continuous read.
#pragma once

#include "reports/pass_counts.h"
#include "text/report_text.h"

namespace linux_layer {

// Every line of the summary fits a terminal of this width; a longer one goes
// on, broken between words, on lines indented this much more than its own.
constexpr std::size_t summary_width = 80;
constexpr std::size_t continuation_indent = 4;

// The block of one read, ending in a newline:
//   B: sectors 100-119 (C2 H1 S11-C3 H0 S12): 5,210 passes in 17 min 22 s,
//       312 failed (6.0%): Data error 301, Sector not found 11; longest good
//       run 188
// then a line of times and retries; with --per-sector, its weak sectors and
// the map of the run (sector_summary.h).  Each line within summary_width.
void add_summary(report_text &text, const read_counts &counts, long zone_offset_s);

} // namespace linux_layer
