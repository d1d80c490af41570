// Where a block device's SCSI commands go.  A whole disk takes them itself;
// a partition's go to its whole disk (the kernel refuses SG_IO on partition
// nodes without CAP_SYS_RAWIO, and the commands count from the disk's first
// sector), from where sysfs says the partition starts, and never past its end.
#pragma once

#include "drives/drive_table.h"

#include <sys/types.h>

namespace linux_layer {

// Sets the drive, whose descriptor is open on the block device `node`, up
// for SCSI reads: d.scsi, and for a partition its whole disk's descriptor,
// start and size.  A partition whose whole disk cannot be opened, or lies
// where READ(10) cannot reach, and any node where sysfs does not say what
// it is, stay with plain reads.
void choose_scsi_target(drive &d, dev_t node);

} // namespace linux_layer
