// A pass as one SCSI READ(10) through SG_IO, for USB floppy drives and other
// SCSI-like block devices: the sense data names the failure far better than
// the errno that a plain read would give.
#pragma once

#include "error_map.h"

#include <cstdint>

namespace linux_layer {

enum class scsi_result { done, failed, refused };

struct scsi_outcome {
    scsi_result result;
    mapped_error error; // when failed
};

// Reads `count` sectors of 512 bytes from `first_sector` into `buffer`.
// `refused` when the device takes no SG_IO (a loop device, a floppy
// controller): the caller then reads the plain way.
scsi_outcome scsi_read(int fd, std::uint32_t first_sector, std::uint16_t count, void *buffer);

// The DOS code for a sense key and additional sense code.
mapped_error map_sense(std::uint8_t sense_key, std::uint8_t asc);

} // namespace linux_layer
