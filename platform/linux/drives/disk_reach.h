// What the reads of a drive, or the writes into a file, reach on the
// machine's disks: block devices, each with every device it is built on
// (device-mapper, md and LVM volumes name theirs in sysfs as slaves), and
// the parts of files that hold the bytes of loop devices among them, of
// overlays and of FUSE file systems.  Looked up at set-up and whenever a
// drive is opened again, from sysfs, the loop driver and the mount table.
// Where a step cannot be followed the reach says why, so that a check
// built on it can refuse rather than guess.
#pragma once

#include "text/problem.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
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
    // Why the reach may be more than the above ("on an overlay whose upper
    // layer up is named relative to ..."); none when it is all there is.
    problem unknown;
};

// All a read of the block device `number` reads: the device, what it is
// built on, and the backing files of the loop devices among them.
disk_reach reads_of_device(dev_t number);

// Where the bytes of the file `info` at `path` (its full name; `mount_id`
// its mount, 0 if not known) are kept: the file itself, and on an overlay
// the files of its layers, on a FUSE file system the file or device the
// mount names as its source.
disk_reach bytes_of_file(const std::string &path, const struct stat &info, int mount_id);

// All a drive at `path`, which is `info`, reads: an image file's bytes, or a
// block device's reads; nothing for anything else.
disk_reach reads_of_drive(const std::string &path, const struct stat &info);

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
