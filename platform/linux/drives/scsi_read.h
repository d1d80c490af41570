// A pass as one SCSI READ(10) through SG_IO, for USB floppy drives and other
// SCSI-like block devices: the sense data names the failure far better than
// the errno that a plain read would give.
#pragma once

#include "drives/errno_map.h"

#include <cstdint>
#include <sys/types.h>

namespace linux_layer {

enum class scsi_result { done, failed, refused };

struct scsi_outcome {
    scsi_result result;
    mapped_error error;        // when failed
    long long duration_us = -1; // the command's time as the kernel measured it; -1 unknown
};

// Reads `count` sectors of 512 bytes from `first_sector` into `buffer`.
// `refused` when the device takes no SG_IO (a loop device, a floppy
// controller): the caller then reads the plain way.  With `fua` the drive is
// told to read the medium, not its own buffer; a drive that refuses that
// field clears `fua` and is asked again without it.
scsi_outcome scsi_read(int fd, std::uint32_t first_sector, std::uint16_t count, void *buffer, bool &fua);

// The DOS code for a sense key and additional sense code.
mapped_error map_sense(std::uint8_t sense_key, std::uint8_t asc);

// The DOS code for a command the host adapter or the kernel's SCSI layer
// failed before the drive answered (sg_io_hdr host_status, driver_status).
mapped_error map_host_status(std::uint16_t host_status, std::uint16_t driver_status);

// Whether the block device is a partition: SG_IO on it would address the
// whole disk, from its first sector.
bool is_partition(dev_t device_number);

} // namespace linux_layer
