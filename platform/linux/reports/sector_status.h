// With --per-sector, the status line's fields on the sectors, after the pass
// counts: "  this pass 18 of 20 sectors read" and "  worst sector 105".
#pragma once

#include "reports/pass_counts.h"
#include "text/report_text.h"

namespace linux_layer {

// Nothing for a read whose sectors are not judged one by one.
void add_sectors_read(report_text &text, const read_counts &counts);

// Nothing until a sector has failed or been soft.
void add_worst_sector(report_text &text, const read_counts &counts);

} // namespace linux_layer
