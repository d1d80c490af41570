// The plain read path of image files and block devices: the drive opened
// read-only, what stands behind it learnt once, and every pass read with
// pread straight from the medium.  The floppy driver's own path reads its
// node the same way.
#pragma once

#include "drives/drive_table.h"
#include "drives/errno_map.h"
#include "drives/pass_result.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace linux_layer {

// Opens the drive read-only, with direct I/O where the file system takes
// it, so that every pass reaches the medium and not the page cache, and
// learns what kind of medium it is, and so its reader.  The path must be,
// as at launch, an image file or a block device (ENODEV when it is not),
// and the drive what it was at its first open and apart from the log
// (drive_identity.h); ENODEV, and the drive's problem set, when it is not.
// 0, or the errno of the failure.
int open_drive(drive &d);

// The pass that the open of the drive failed, `error`: and where the drive
// is no longer what it was, the pass says so, so that the read ends.
pass_result failed_open(drive &d, int error);

// Closes the drive's read descriptors, if open: the next pass opens it again.
void close_drive(drive &d);

// Whether the image or the loop device behind the open drive has been taken away.
bool medium_gone(const drive &d, image_medium &image);

// The failure of a pass for `error`.  A medium that may have changed or
// gone closes the drive, so that the next pass opens it afresh.
read_outcome failure_closing_if_changed(drive &d, mapped_error error);
read_outcome failure_from_errno(drive &d, int error);

// The same as a whole pass, which tells a failure of cf's own as such.
pass_result failed_pass(drive &d, int error);

// pread until `length` bytes are in or the medium ends; the bytes read, or -1 with errno.
ssize_t read_fully(int fd, char *into, std::size_t length, off_t offset);

// What stands behind the open drive, as far as a failed read is concerned.
enum class read_medium_kind : unsigned char {
    device,      // a disk may change under it: an EIO opens it again
    loop_device, // an image behind a loop device, which no EIO changes
    image_file,  // the same, and its file system may refuse direct reads
};

// One pass of the run from the open drive into `buffer`.  An image file
// (not a loop device) whose file system refuses direct reads is opened
// again without them.  An image's EIO leaves the drive open: the medium is
// the same, and medium_gone tells when it is not.
pass_result read_sectors(drive &d, std::uint16_t first_sector, std::uint16_t count, char *buffer,
                         read_medium_kind kind);

} // namespace linux_layer
