// A pass as one SCSI READ(10) through SG_IO, for USB floppy drives and other
// SCSI-like block devices: the sense data names the failure far better than
// the errno that a plain read would give.
#pragma once

#include "drives/drive_table.h"
#include "drives/errno_map.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace linux_layer {

enum class scsi_result { done, failed, refused };

struct scsi_outcome {
    scsi_result result;
    mapped_error error;        // when failed
    std::optional<std::chrono::microseconds> device_time{}; // the command's time as the kernel measured it; none unknown
    int own_errno = 0;          // failed for cf's own reasons (own_errnos), not the disk's
    // Of a medium error whose sense names the failing block: the run's first
    // sector in that block, in the drive's own numbering; -1 unknown.
    std::int64_t first_failed_sector = -1;
    bool medium_changed = false; // when failed: the drive said its medium was changed
};

// Reads `count` sectors of 512 bytes from `first_sector` of the drive, whose
// commands go to `target`, into
// `buffer`, with one READ(10) in the device's own block size: the whole
// blocks that hold the run, through the bounce buffer where they are more
// than the run.  A partition is read through its whole disk, and a run
// past its end is "Sector not found" without a command.  `refused` when the
// device takes no SG_IO (a loop device, a floppy controller): the caller then
// reads the plain way.  The drive is told to read the medium, not its own
// buffer (FUA); a drive that refuses that field is asked again without it,
// from then on.  A medium error's sense data may name the block that failed
// (its INFORMATION field, fixed or descriptor format): believed only when
// that block is one the command asked for.
scsi_outcome scsi_read(drive &d, const scsi_medium &target, std::uint32_t first_sector, std::uint16_t count,
                       void *buffer);

// The same for 64-bit sector numbers and longer runs: READ(16) where the
// blocks lie past READ(10)'s reach or are more than it can count.
scsi_outcome scsi_read_long(drive &d, const scsi_medium &target, std::uint64_t first_sector, std::uint32_t count,
                            void *buffer);

// The DOS code for a sense key and additional sense code.
mapped_error map_sense(std::uint8_t sense_key, std::uint8_t asc);

// The DOS code for a command the host adapter or the kernel's SCSI layer
// failed before the drive answered (sg_io_hdr host_status, driver_status).
mapped_error map_host_status(std::uint16_t host_status, std::uint16_t driver_status);

} // namespace linux_layer
