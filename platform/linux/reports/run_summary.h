// The summary of a run on standard error, once the terminal is restored: one
// short block for each continuous read.
#pragma once

#include "reports/pass_counts.h"
#include "text/report_text.h"

namespace linux_layer {

// The block of one read, ending in a newline:
//   B: sectors 100-119 (C2 H1 S11-C3 H0 S12): 5,210 passes in 17 min 22 s, 312 failed (6.0%):
//   Data error 301, Sector not found 11; longest good run 188
// on one line, then a line of times and retries; with --per-sector, its
// weak sectors and the map of the run (sector_summary.h).
void add_summary(report_text &text, const read_counts &counts, long zone_offset_s);

} // namespace linux_layer
