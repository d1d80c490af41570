// The scan's reads of each kind of medium, which scan_read.cpp picks from.
#pragma once

#include "drives/drive_table.h"
#include "drives/scan_types.h"

namespace linux_layer {

// A sim: drive (scan_simulated.cpp).
scan_opening open_simulated_for_scan(drive &d);
scan_read_result scan_read_simulated(drive &d, std::uint64_t first, std::uint32_t count, std::uint64_t pass,
                                     char *buffer, scan_verdicts into);

// Image files, loop and other block devices, SCSI and floppy drives (scan_device.cpp).
scan_opening open_device_for_scan(drive &d);
scan_read_result scan_read_device(drive &d, std::uint64_t first, std::uint32_t count, std::uint64_t pass,
                                  char *buffer, scan_verdicts into);

} // namespace linux_layer
