// With --per-sector, the summary of a read goes on with its weak sectors and
// a map of the run.
#pragma once

#include "reports/pass_counts.h"
#include "text/report_text.h"

namespace linux_layer {

constexpr int weak_sectors_shown = 10;
constexpr int map_columns = 50;

// Nothing for a read whose sectors were not judged one by one.
void add_sector_summary(report_text &text, const read_counts &counts);

// The map's character for a sector: '.', '-', 's', 'x', 'X', or '?' for one no pass judged.
char map_mark(const sector_record &sector);

} // namespace linux_layer
