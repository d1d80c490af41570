// Where a block device's SCSI commands go.  A whole disk takes them itself;
// a partition's go to its whole disk (the kernel refuses SG_IO on partition
// nodes without CAP_SYS_RAWIO, and the commands count from the disk's first
// sector), from where sysfs says the partition starts, and never past its end.
#pragma once

#include "drives/drive_media.h"

#include <optional>
#include <sys/types.h>

namespace linux_layer {

// Where the SCSI reads of the block device `node`, of `logical_block`-byte
// blocks, go: for a partition its whole disk's descriptor, start and size.
// None for a partition whose whole disk cannot be opened, or lies where
// READ(10) cannot reach, and for any node where sysfs does not say what it
// is: they stay with plain reads.
std::optional<scsi_medium> scsi_target_of(dev_t node, unsigned logical_block);

} // namespace linux_layer
