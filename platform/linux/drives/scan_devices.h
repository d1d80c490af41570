// The scan's reads of each kind of device, which scan_device.cpp picks from
// by the drive's medium: one read of a group of sectors, told as the walk
// after a failure (scan_walk.h) takes it.
#pragma once

#include "drives/drive_table.h"
#include "drives/scan_walk.h"

#include <cstdint>

namespace linux_layer {

// Images, loop and other block devices, read with pread (scan_block.cpp).
// `image_file`: a file, not a loop device, whose file system may refuse
// direct reads only when they are made.
group_read read_block_group(drive &d, std::uint64_t first, std::uint32_t count, char *buffer, bool image_file);

// The size of the open image or block device in 512-byte sectors; none when it cannot be learnt.
std::optional<std::uint64_t> open_medium_sectors(const drive &d);

// What a failed open of the drive, `error`, means to a scan.
group_read failed_scan_open(const drive &d, int error);

// SCSI commands (scan_scsi.cpp); `refused` when the device takes none: it is
// then read the plain way.
group_read read_scsi_group(drive &d, const scsi_medium &target, std::uint64_t first, std::uint32_t count,
                           char *buffer, bool &refused);

// The floppy controller, raw commands or the driver's node (scan_floppy.cpp).
scan_opening open_floppy_for_scan(drive &d, const floppy_medium &floppy);
group_read read_floppy_group(drive &d, const floppy_medium &floppy, std::uint64_t first, std::uint32_t count,
                             char *buffer);
// One track's read, judged with what the raw commands' retries named.
scan_read_result scan_read_floppy(drive &d, const floppy_medium &floppy, std::uint64_t first, std::uint32_t count,
                                  char *buffer, scan_verdicts into);

} // namespace linux_layer
