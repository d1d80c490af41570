// What a drive was when cf first opened it, checked again whenever the
// drive is opened again (after a failed read, a removed image, a changed
// disk): a path that now names another device, a loop device bound to
// another file, or a drive whose reads now reach what the log writes, is
// not read again.  The checks run at an open only, never on a pass that
// reads an open drive.
#pragma once

#include "drives/disk_reach.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

struct loop_info64;

namespace linux_layer {

enum class drive_change {
    none,
    another,      // the path names another device, or a loop device another file
    under_the_log // its reads now reach what the log writes
};

struct drive_identity {
    bool known = false;
    mode_t kind = 0;      // S_IFREG or S_IFBLK
    dev_t number = 0;     // a block device's
    bool bound = false;   // a loop device bound to a file
    file_id backing;      // and that file
    std::uint64_t offset = 0;
    drive_change lost = drive_change::none; // found at an open: the drive is read no more
};

// From now on no drive opened may read what `writes` reach: the log's.
void keep_drives_apart_from(disk_reach writes);

struct identity_check {
    drive_change change = drive_change::none;
    std::string why; // for the drive's line: "now the block device 7:3, not an image file"
};

// Whether the drive at `path`, just opened as `opened` (with `loop`, its
// loop driver's status, for a loop device; else null), may be read: still
// what `identity` says it was first opened as, and apart from the log.
// The first open records what it is.  An image file put back as a new file
// (a copy) is still the image.
identity_check check_identity(drive_identity &identity, const std::string &path, const struct stat &opened,
                              const loop_info64 *loop);

} // namespace linux_layer
