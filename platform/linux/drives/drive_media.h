// What stands behind a drive letter: one record for each kind of medium.
// The kind chooses the reader of every pass (read_pass.cpp); it is chosen
// when the drive is set up, and learnt again whenever the drive is opened.
#pragma once

#include "clock/clocks.h"
#include "drives/simulated_drive.h"

#include <cstdint>
#include <memory>
#include <variant>

namespace linux_layer {

// A path not opened yet: its first pass opens it and learns which of the
// kinds below it is.
struct unopened_path {};

// An image file, or a loop device over one: no disk to change, but the file
// may be taken away under the open descriptor.
struct image_medium {
    bool loop_device = false;
    bool autoclear_at_open = false;    // a loop device that was attached to be cleared at its last close
    coarse_clock::time_point next_presence_check{}; // when to look again whether the medium is still there
};

// A block device read the plain way, with pread.
struct block_medium {};

// A block device read as SCSI commands, until it refuses them.  A
// partition's commands go to its whole disk, which counts from its own
// first sector: the disk's read-only descriptor, and where the partition
// lies on it in 512-byte sectors.
struct scsi_medium {
    int whole_disk_fd = -1;
    std::uint64_t partition_start = 0;
    std::uint64_t partition_sectors = 0; // 0: a whole disk, which says itself where it ends
};

// A node of the floppy controller whose unit could not be attached (another
// program held another node of the drive): the pass attaches it first.
struct floppy_node {};

// A drive on the floppy controller.
struct floppy_medium {
    int unit;            // floppy.h
    unsigned format = 0; // of its node: 0 detects it, else the driver's fixed format
};

// A "sim:" path: no device behind it.
struct simulated_medium {
    std::unique_ptr<simulated_drive> drive;
};

using drive_medium = std::variant<unopened_path, image_medium, block_medium, scsi_medium, floppy_node, floppy_medium,
                                  simulated_medium>;

} // namespace linux_layer
