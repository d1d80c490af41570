// The place of a run on the disk, as the reports write it.
#pragma once

#include "drives/geometry.h"
#include "text/report_text.h"

#include <cstdint>

namespace linux_layer {

// The run as the reports name it: "sector 100", "sectors 100-119", or
// "no sectors, from sector 100".
void add_run_sectors(report_text &text, std::uint32_t first, std::uint32_t count);

// "C2 H1 S11".
void add_place(report_text &text, const place &where);

// "C2 H1 S11-C3 H0 S12" for a run of `count` sectors from `first`; false,
// and nothing added, when a place is unknown.
bool add_run_place(report_text &text, const geometry &g, std::uint32_t first, std::uint32_t count);

} // namespace linux_layer
