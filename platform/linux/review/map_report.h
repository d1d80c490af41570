// cf --report MAP: the text of a scan's map.  The range and the passes, the
// sectors by verdict, the runs that failed or were soft, worst first, with
// their places and codes (the first few, and how many in all), and the
// worst tracks or regions.
#pragma once

#include "reports/scan_map.h"

#include <cstddef>
#include <string>

namespace linux_layer {

// The runs the text lists at most, and the tracks or regions.
constexpr std::size_t listed_runs = 40, listed_regions = 10;

std::string map_report(const scan_map &map, const std::string &map_name);

} // namespace linux_layer
