// Fields that several events of the log share, written the same way in each,
// and the keys of the log (log_format.h) as the writer puts them.
#pragma once

#include "reports/pass_counts.h"
#include "text/report_text.h"

#include <cstdint>

namespace linux_layer {

// A key before its value, quoted and with its colon; next_key puts the
// comma of a field after another before it.
report_text &quoted_key(report_text &text, const char *name);
report_text &next_key(report_text &text, const char *name);

// The first failed sector, or null where it is not known (or the pass did not fail).
void add_first_failed_sector(report_text &text, std::int32_t sector);

// The read's totals so far: passes, failed and soft passes, so that a log
// cut short still tells them at its last line.  Soft is null where no pass
// told its tries.
void add_running_totals(report_text &text, const read_counts &counts);

// The JSON time stamp of a monotonic time of the read, or null for none.
void add_time_or_null(report_text &text, const read_counts &counts, std::optional<monotonic_time> monotonic, long zone_offset_s);

// The list of every sector that ever failed or was soft, in sector order,
// each with its counts and its failed passes by code; in `whole`, as the
// stop tells it, also its passes with tries unknown, its last code and the
// times of its first and last failure.  A heartbeat leaves those out: the
// deltas tell when a sector failed, and so the log keeps within its bytes
// an hour.  Nothing for a read whose sectors were not judged one by one.
enum class sector_list { heartbeat, whole };
void add_sector_list(report_text &text, const read_counts &counts, sector_list kind, long zone_offset_s);

// The passes that judged each sector, as runs of sectors judged alike, so
// that a sector no pass judged is told from a good one; and the passes on
// which some sector was soft (null for a read whose sectors were not judged
// one by one, which has no judged counts either).
void add_judged_counts(report_text &text, const read_counts &counts);

} // namespace linux_layer
