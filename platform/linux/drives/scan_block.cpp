// The scan's reads of image files, loop devices and block devices read the
// plain way: pread of whole device blocks, straight from the medium where
// the file system takes direct I/O.
#include "drives/block_read.h"
#include "drives/block_span.h"
#include "drives/device_calls.h"
#include "drives/scan_devices.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <linux/fs.h>
#include <sys/stat.h>

namespace linux_layer {

namespace {

using dos::sector_bytes;

group_read ended(scan_read_end end, int own = 0)
{
    group_read r;
    r.failed = true;
    r.end = end;
    r.own_errno = own;
    return r;
}

group_read refused_by_medium(std::uint16_t code, std::uint64_t read_before = 0, bool named = false)
{
    group_read r;
    r.failed = true;
    r.code = code;
    r.read_before = read_before;
    r.failing_named = named;
    return r;
}

// A block device that answers EIO: a refusal of its medium while the device
// is still there with its size, else a device gone or replaced.
group_read eio_of_block_device(drive &d)
{
    std::uint64_t bytes = 0;
    if (device.ioctl(d.fd, BLKGETSIZE64, &bytes) != 0 || bytes == 0) {
        close_drive(d);
        return ended(scan_read_end::not_ready);
    }
    return refused_by_medium(dos::read_fault);
}

// What a read that failed with `error` means.  An image file or a loop
// device has no disk to change: its Read fault is the medium's refusal.
group_read read_failure_of(drive &d, int error, bool no_disk_to_change)
{
    if (own_errno_index(error) >= 0)
        return ended(scan_read_end::own_failure, error);
    if (error == EIO)
        return no_disk_to_change ? refused_by_medium(dos::read_fault) : eio_of_block_device(d);
    mapped_error mapped = map_errno(error);
    if (mapped.code == dos::not_ready) {
        close_drive(d);
        return ended(scan_read_end::not_ready);
    }
    if (mapped.reopen)
        close_drive(d);
    return refused_by_medium(mapped.code);
}

} // namespace

group_read failed_scan_open(const drive &d, int error)
{
    if (d.identity.lost != drive_change::none)
        return ended(scan_read_end::medium_changed);
    if (own_errno_index(error) >= 0)
        return ended(scan_read_end::own_failure, error);
    return ended(scan_read_end::not_ready);
}

std::optional<std::uint64_t> open_medium_sectors(const drive &d)
{
    struct stat info;
    if (device.fstat(d.fd, &info) != 0)
        return std::nullopt;
    if (S_ISREG(info.st_mode))
        return static_cast<std::uint64_t>(info.st_size) / sector_bytes;
    std::uint64_t bytes = 0;
    if (device.ioctl(d.fd, BLKGETSIZE64, &bytes) != 0)
        return std::nullopt;
    return bytes / sector_bytes;
}

group_read read_block_group(drive &d, std::uint64_t first, std::uint32_t count, char *buffer, bool image_file)
{
    bool no_disk_to_change = std::holds_alternative<image_medium>(d.medium);
    for (;;) {
        auto offset = static_cast<off_t>(first * sector_bytes);
        std::size_t wanted = std::size_t{count} * sector_bytes;
        char *into = buffer;
        block_span span{offset, wanted};
        if (d.direct) {
            span = blocks_holding(offset, wanted, d.logical_block);
            bool aligned = reinterpret_cast<std::uintptr_t>(buffer) % d.logical_block == 0;
            if (span.start != offset || span.bytes != wanted || !aligned) {
                into = d.bounce.room(span.bytes, d.logical_block > 4096 ? d.logical_block : 4096);
                if (!into)
                    return ended(scan_read_end::own_failure, ENOMEM);
            }
        }
        ssize_t n = read_fully(d.fd, into, span.bytes, span.start);
        if (n >= 0) {
            off_t end = span.start + n;
            if (into != buffer && end > offset)
                std::memcpy(buffer, into + (offset - span.start),
                            std::min<std::size_t>(wanted, static_cast<std::size_t>(end - offset)));
            const int tries = -1; // no path here tells its tries: the sectors read, tries unknown, as --read has them
            if (end < offset + static_cast<off_t>(wanted)) {
                // Past the end of the medium: what lies before it read.
                std::uint64_t whole = end > offset ? static_cast<std::uint64_t>(end - offset) / sector_bytes : 0;
                group_read r = refused_by_medium(dos::sector_not_found, whole, true);
                r.tries = tries;
                return r;
            }
            group_read r;
            r.tries = tries;
            return r;
        }
        int error = errno;
        if (error != EINVAL || !d.direct || !image_file)
            return read_failure_of(d, error, no_disk_to_change);
        // The file system took O_DIRECT at open but refuses it on reads.
        d.direct = false;
        close_drive(d);
        if (int reopened = open_drive(d))
            return failed_scan_open(d, reopened);
    }
}

} // namespace linux_layer
