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

} // namespace linux_layer
