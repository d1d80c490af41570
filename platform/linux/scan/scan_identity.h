// Whether a map belongs to the medium in the drive: the same size and
// geometry, the same serial, and, where both were read, the same sector 0.
#pragma once

#include "reports/scan_map.h"
#include "text/problem.h"

namespace linux_layer {

// Why the map belongs to another medium; none when it is this one.
[[nodiscard]] problem other_medium(const scan_map &map, const scan_identity &medium);

} // namespace linux_layer
