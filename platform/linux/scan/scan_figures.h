// The figures of the scan's screen below its map: the pass, the place, the
// speed and the times, the counts and the worst track, whether the drive
// is ready, and what the marks mean.  Into fixed buffers: no allocation.
#pragma once

#include "scan/scan_view.h"
#include "text/report_text.h"

namespace linux_layer {

constexpr int figure_lines = 5;

// Line `line` (0 to figure_lines - 1) of the figures into `text`, after what it holds.
void put_figure_line(report_text &text, const scan_view &view, int line);

// "C2 H1 S11", or "C2 H1" without the sector.
void put_place(report_text &text, const place &where, bool with_sector);

} // namespace linux_layer
