// Fields that several events of the log share, written the same way in each.
#pragma once

#include "reports/pass_counts.h"
#include "text/report_text.h"

#include <cstdint>

namespace linux_layer {

// ,"first_failed_sector":N, or null where it is not known (or the pass did not fail).
void add_first_failed_sector(report_text &text, std::int32_t sector);

// ,"passes":N,"failed":N,"soft":N: the read's totals so far, so that a log
// cut short still tells them at its last line.  "soft" is null where no pass told its tries.
void add_running_totals(report_text &text, const read_counts &counts);

// The JSON time stamp of a monotonic time of the read, or null for none.
void add_time_or_null(report_text &text, const read_counts &counts, std::optional<monotonic_time> monotonic, long zone_offset_s);

// ,"sectors":[{"sector":105,"passes":..,"failed":..,"soft":..,"tries_unknown":..,
// "codes":{"4":n},"last_code":4,"first_failure":..,"last_failure":..},...]:
// every sector that ever failed or was soft, in sector order.  Nothing for
// a read whose sectors were not judged one by one.
void add_sector_list(report_text &text, const read_counts &counts, long zone_offset_s);

} // namespace linux_layer
