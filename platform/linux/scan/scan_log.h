// The scan's lines in the run log (--log), beside the reads' own events
// (log_format.h): its start, an outcome for each read that found failed or
// soft sectors, ten a second at most, a heartbeat each minute, a line at
// the end of each pass, and its stop.  Nothing without --log.  Each must be
// called with the ending signals held: the stop on the way out shares the
// line's buffer.
#pragma once

#include "clock/clocks.h"
#include "drives/scan_types.h"
#include "reports/scan_map.h"

#include <cstdint>

namespace linux_layer {

void scan_log_start(char letter, const char *path, const scan_map &map);
// The read of `count` sectors from `first` just counted: an outcome line
// where it found failed or soft sectors, paced; the heartbeat when due.
void scan_log_read(const scan_map &map, std::uint64_t first, std::uint32_t count, const scan_verdicts &into,
                   monotonic_time now);
// The read of a listed track (--tracks) just counted, `found` of its
// sectors read: every read gets its line.
void scan_log_track(const scan_map &map, std::uint32_t cylinder, std::uint32_t head, std::uint64_t first,
                    std::uint32_t count, std::uint32_t first_id, std::uint32_t found, const scan_verdicts &into);
// The pass `pass` just ended.
void scan_log_pass(const scan_map &map, std::uint64_t pass);
// `by`: what stopped the scan, one of log_format::stopped_by.  Only the
// first stop of a scan is written; allocates nothing, for the way out.
void scan_log_stop(const scan_map &map, const char *by);

} // namespace linux_layer
