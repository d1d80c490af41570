#include "drives/block_read.h"

#include "clock/clocks.h"
#include "drives/device_calls.h"
#include "drives/drive_identity.h"
#include "drives/block_span.h"
#include "drives/floppy_formats.h"
#include "drives/scsi_target.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace linux_layer {

namespace {

using dos::sector_bytes;

// What kind of medium the open drive is, and so how each pass reads it,
// from what fstat said of its descriptor.
drive_medium medium_of(drive &d, const struct stat &info)
{
    d.logical_block = sector_bytes;
    if (!S_ISBLK(info.st_mode))
        return image_medium{};
    int block = 0;
    if (device.ioctl(d.fd, BLKSSZGET, &block) == 0 && block > sector_bytes)
        d.logical_block = static_cast<unsigned>(block);
    if (is_floppy(info))
        return floppy_node{};
    if (major(info.st_rdev) == LOOP_MAJOR)
        return image_medium{true};
    if (info.st_rdev != d.scsi_refused) {
        if (std::optional<scsi_medium> target = scsi_target_of(info.st_rdev, d.logical_block))
            return *target;
    }
    return block_medium{};
}

// The errno of a path that is no longer an image file or a block device
// (a FIFO, a link to /dev/zero): that pass is "Drive not ready", and the
// next one looks again.
constexpr int nothing_to_read = ENODEV;

bool same_file(const struct stat &a, const struct stat &b)
{
    if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT))
        return false;
    return S_ISBLK(a.st_mode) ? a.st_rdev == b.st_rdev : a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens read-only the file that `seen` describes, and makes sure it is the
// one that was opened.  An image file is opened with O_NONBLOCK, which its
// reads ignore, so that a FIFO put in its place meanwhile cannot hold the
// open; a block device as it is: the floppy driver tells an empty drive from
// an unknown format only at an open without it.  The descriptor, or -1.
int open_as_seen(const std::string &path, const struct stat &seen, bool direct, struct stat &opened)
{
    int flags = O_RDONLY | O_CLOEXEC | (direct ? O_DIRECT : 0) | (S_ISREG(seen.st_mode) ? O_NONBLOCK : 0);
    int fd = device.open(path.c_str(), flags);
    if (fd < 0)
        return -1;
    if (device.fstat(fd, &opened) != 0 || !same_file(seen, opened)) {
        device.close(fd);
        errno = nothing_to_read;
        return -1;
    }
    return fd;
}

} // namespace

int open_drive(drive &d)
{
    // The launch checks again, on every open: the path is looked at without
    // opening it, as a FIFO would hold the open and a character device
    // would answer the passes with its own bytes.
    struct stat seen, opened;
    if (device.stat(d.path.c_str(), &seen) != 0)
        return errno;
    if (!S_ISREG(seen.st_mode) && !S_ISBLK(seen.st_mode))
        return nothing_to_read;
    d.fd = open_as_seen(d.path, seen, d.direct, opened);
    if (d.fd < 0 && d.direct && errno == EINVAL) {
        // A file system without direct I/O (tmpfs, some FUSE mounts): plain reads of the image.
        d.direct = false;
        d.fd = open_as_seen(d.path, seen, false, opened);
    }
    if (d.fd < 0)
        return errno;
    d.medium = medium_of(d, opened);
    loop_info64 loop{};
    bool bound = false;
    if (auto *image = std::get_if<image_medium>(&d.medium); image && image->loop_device) {
        if (device.ioctl(d.fd, LOOP_GET_STATUS64, &loop) != 0) {
            int error = errno; // ENXIO: a loop device with nothing attached, a drive without a disk
            close_drive(d);
            return error;
        }
        image->autoclear_at_open = loop.lo_flags & LO_FLAGS_AUTOCLEAR;
        bound = true;
    }
    // The drive must still be what it was, and apart from the log: else it is read no more.
    if (identity_check check = check_identity(d.identity, d.path, opened, bound ? &loop : nullptr);
        check.change != drive_change::none) {
        close_drive(d);
        d.unusable = check.why;
        d.identity.lost = check.change;
        return nothing_to_read;
    }
    return 0;
}

pass_result failed_open(drive &d, int error)
{
    pass_result result = failed_pass(d, error);
    result.drive_lost = d.identity.lost;
    return result;
}

void close_drive(drive &d)
{
    if (d.fd >= 0)
        device.close(d.fd);
    d.fd = -1;
    if (auto *scsi = std::get_if<scsi_medium>(&d.medium); scsi && scsi->whole_disk_fd >= 0) {
        device.close(scsi->whole_disk_fd);
        scsi->whole_disk_fd = -1;
    }
}

// An open descriptor would go on reading a removed image, and keeps a
// detached loop device alive, so the passes would show a medium that is no
// longer there.  Looked at a few times a second, not on every pass.
bool medium_gone(const drive &d, image_medium &image)
{
    constexpr std::chrono::milliseconds check_interval{100};
    coarse_clock::time_point now = coarse_clock::now(); // answered without a system call
    if (now < image.next_presence_check)
        return false;
    image.next_presence_check = now + check_interval;
    if (!image.loop_device) {
        struct stat info;
        return device.fstat(d.fd, &info) != 0 || info.st_nlink == 0;
    }
    // losetup -d on a device that is open only marks it to be cleared at the last close.
    loop_info64 loop{};
    if (device.ioctl(d.fd, LOOP_GET_STATUS64, &loop) != 0)
        return true;
    return (loop.lo_flags & LO_FLAGS_AUTOCLEAR) && !image.autoclear_at_open;
}

read_outcome failure_closing_if_changed(drive &d, mapped_error error)
{
    if (error.reopen)
        close_drive(d);
    return read_failure(error.code);
}

read_outcome failure_from_errno(drive &d, int error) { return failure_closing_if_changed(d, map_errno(error)); }

pass_result failed_pass(drive &d, int error)
{
    pass_result result{failure_from_errno(d, error)};
    if (own_errno_index(error) >= 0)
        result.own_errno = error;
    return result;
}

ssize_t read_fully(int fd, char *into, std::size_t length, off_t offset)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = device.pread(fd, into + done, length - done, offset + static_cast<off_t>(done));
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            return -1;
    }
    return static_cast<ssize_t>(done);
}

// A device with larger logical blocks than DOS's sectors (4096 bytes: many
// USB sticks and new disks) refuses direct reads that do not cover whole
// blocks: the whole blocks that hold the run are read into the bounce
// buffer, and the run is taken from there.
pass_result read_sectors(drive &d, std::uint16_t first_sector, std::uint16_t count, char *buffer,
                         read_medium_kind kind)
{
    for (;;) {
        std::size_t wanted = std::size_t{count} * sector_bytes;
        off_t offset = off_t{first_sector} * sector_bytes;
        char *into = buffer;
        block_span span{offset, wanted};
        if (d.direct && d.logical_block > sector_bytes) {
            span = blocks_holding(offset, wanted, d.logical_block);
            into = d.bounce.room(span.bytes, d.logical_block > 4096 ? d.logical_block : 4096);
            if (!into)
                return failed_pass(d, ENOMEM);
        }
        off_t start = span.start;
        ssize_t n = read_fully(d.fd, into, span.bytes, start);
        if (n >= 0) {
            if (start + n < offset + static_cast<off_t>(wanted))
                return {read_failure(dos::sector_not_found)}; // the run reaches past the end of the medium
            if (into != buffer)
                std::memcpy(buffer, into + (offset - start), wanted);
            return {{false, 0}};
        }
        int failure = errno;
        if (failure == EIO && kind != read_medium_kind::device)
            return {read_failure(map_errno(failure).code)};
        if (failure != EINVAL || !d.direct || kind != read_medium_kind::image_file)
            return failed_pass(d, failure);
        // The file system took O_DIRECT at open but refuses it on reads.
        d.direct = false;
        close_drive(d);
        if (int error = open_drive(d))
            return failed_open(d, error);
    }
}

} // namespace linux_layer
