// One pass of the absolute read over the drive table: images, block
// devices, floppy and SCSI drives, simulated drives.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace linux_layer {

// What one pass did, as far as its read path can tell.
struct pass_result {
    read_outcome outcome;
    int tries = -1;         // tries the pass needed (1: no retry); -1 unknown
    long long device_us = -1; // the device's own time for the pass; -1 unknown
};

// The outcome of a read that failed with `code`, as absolute_read gives it.
inline read_outcome read_failure(std::uint16_t code) { return {true, code}; }

pass_result read_pass(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer);

} // namespace linux_layer
