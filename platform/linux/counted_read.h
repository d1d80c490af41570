// The absolute read with its counts: every pass of a continuous read (the
// span from obtain_buffer to release_buffer) is counted, logged where it
// changes the outcome, and shown beside the screen; the run ends with a
// summary of every read.
#pragma once

#include "options.h"

namespace linux_layer {

struct read_counts;

// Call once the terminal is taken: the reports the options ask for, and the
// summary and the log's last line on every way out.
void start_reports(const launch_options &options);

// From the read buffer: a continuous read begins, and ends.
void begin_continuous_read();
void end_continuous_read();

// The counts of the latest continuous read that made a pass; null before the first.
const read_counts *latest_read();

} // namespace linux_layer
