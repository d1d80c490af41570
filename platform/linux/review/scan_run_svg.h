// The picture of one whole-disk scan (cf --report LOG --svg FILE): on a
// medium with tracks, a grid of cylinders across and sectors down, one per
// head, each track a group with its id ("c2h1"; "scan2-c2h1" for the second
// scan of the log) and a <title> naming it with its counts; elsewhere, or
// where the tracks are too many to draw, a block map of the range.
#pragma once

#include "review/scan_run.h"

#include <string>

namespace linux_layer {

struct svg_section {
    std::string elements; // SVG elements, from the top of the section
    double height = 0;
};

// Scan `number` of the log, drawn from `top` down, `left` to `left + width`.
svg_section scan_run_svg(const scan_run &scan, std::size_t number, double top, double left, double width);

} // namespace linux_layer
