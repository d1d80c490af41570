// The reports of every continuous read: each pass between the start and the
// end of a read is counted, logged where it changes the outcome, and shown
// beside the screen; the run ends with a summary of every read.
#pragma once

#include "drives/read_pass.h"
#include "platform/platform.h"
#include "reports/report_settings.h"

#include <cstdint>

namespace linux_layer {

struct read_counts;

// Call once the terminal is taken: the reports the options ask for, and the
// summary and the log's last line on every way out.
void start_reports(const report_settings &settings);

// A continuous read begins, and ends (with its read buffer).
void begin_continuous_read();
void end_continuous_read();

// One pass of the absolute read, counted when a continuous read runs.
read_outcome counted_pass(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer);

// The read path under the counts: read_pass, unless a test has put its own in.
extern pass_result (*pass_reader)(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector,
                                  void *buffer);

// The counts of the latest continuous read that made a pass; null before the first.
const read_counts *latest_read();

} // namespace linux_layer
