// The counts of a running continuous read beside the program's own screen,
// never in it: row 23 of an ANSI terminal, its title, and the bell.  Nothing
// in VT52 mode or off a terminal, where standard output carries the program's
// bytes alone.
#pragma once

#include "reports/pass_counts.h"
#include "reports/report_settings.h"
#include "text/report_text.h"

namespace linux_layer {

// Call after start_terminal: what the options ask for, where it can be shown.
void start_status_display(const report_settings &settings);

// The counts after a pass, at most ten times a second.
void show_counts(const read_counts &counts, monotonic_time now, long zone_offset_s);

// The bell for a pass, as --beep asks, at most ten times a second.
void ring_for(const pass_verdict &verdict, monotonic_time now);

// The read has stopped: row 23 is cleared; the title keeps the final counts.
void end_counts_display(const read_counts &counts, long zone_offset_s);

// A whole-disk scan's own counts, `text`, on row 23 and in the title, at
// most ten times a second (`forced`: now); and the bell for a read that
// found failed sectors (`failed`), or whose finding differs from the read
// before (`changed`), as --beep asks.
void show_scan_status(const char *text, bool forced, monotonic_time now);
void ring_for_scan_read(bool failed, bool changed, monotonic_time now);
// The scan has stopped: row 23 is cleared; the title keeps `text`.
void end_scan_status(const char *text);

// "B: sectors 100-119  passes 5,210  failed 312 (6.0%)  soft 3  gone 17 min
// 22 s  left 42 min 38 s  4.99 passes/s  200.3 ms a pass, 812.3 at most  C2
// H1 S11-C3 H0 S12  failures 18:01:02 to 18:17:20", in at most `width`
// columns.  The time gone and the time left are there for a read with a
// `time_limit` (--for).  Whole fields are left out until it fits, in this
// order: the failures' times, the pass times, the passes a second, the
// place, the time gone, the worst sector, the sectors read this pass, and
// last the time left.  The drive, the run, the passes and the failures stay.
void add_status_text(report_text &text, const read_counts &counts, long zone_offset_s,
                     std::size_t width = static_cast<std::size_t>(-1),
                     std::chrono::nanoseconds time_limit = std::chrono::nanoseconds{});

} // namespace linux_layer
