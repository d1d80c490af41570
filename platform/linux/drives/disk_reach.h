// What the reads of a drive, or the writes into a file, reach on the
// machine's disks: block devices, each with every device it is built on
// (device-mapper, md and LVM volumes name theirs in sysfs as slaves), and
// the parts of files that hold the bytes of loop devices among them.
// Looked up at set-up, from sysfs, the loop driver and the mount table.
#pragma once

#include <cstdint>
#include <sys/types.h>
#include <vector>

namespace linux_layer {

// A file by what it is, whatever name or link reaches it.
struct file_id {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const file_id &) const = default;
};

// The bytes from `begin` up to `end` of a file: what a loop device, or one
// of its partitions, holds of its backing file.
struct file_part {
    file_id file;
    std::uint64_t begin = 0;
    std::uint64_t end = UINT64_MAX;
};

struct reached_device {
    dev_t number = 0; // a floppy drive by its auto-detecting node
    dev_t whole = 0;  // the disk a partition is part of; `number` itself for a whole disk
};

struct disk_reach {
    std::vector<reached_device> devices;
    std::vector<file_part> files;
};

// All a read of the block device `number` reads: the device, what it is
// built on, and the backing files of the loop devices among them.
disk_reach reads_of_device(dev_t number);

// All a write into a file on the file system numbered `device` (a file's
// st_dev, on mount `mount_id`, 0 if not known) reaches: the file system's
// disks, what they are built on, and for loop devices among them their
// backing files and the disks those lie on in turn.
disk_reach writes_on_file_system(dev_t device, int mount_id);

// Whether the writes can change what the reads read: bytes of a file in
// common, or a device in common, or one device a partition of the other.
// Two partitions of one disk do not meet.
bool meet(const disk_reach &writes, const disk_reach &reads);

} // namespace linux_layer
