// One pass of the absolute read over the drive table, by the reader of the
// drive's kind of medium.
#pragma once

#include "drives/pass_result.h"

#include <cstdint>

namespace linux_layer {

// One read of the whole run, as the drive's path reads it.
pass_result read_run(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer);

// A pass: the read of the whole run, and with --per-sector (drive_table's
// judge_each_sector) a verdict for each sector of it (sector_pass.cpp).
pass_result read_pass(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer);

} // namespace linux_layer
