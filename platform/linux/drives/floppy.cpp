// The floppy drives' units: attaching them, the control descriptor that
// follows the letter being read, and the driver's own read path.
#include "drives/floppy.h"

#include "drives/block_read.h"
#include "drives/device_calls.h"
#include "drives/errno_map.h"
#include "drives/floppy_formats.h"
#include "drives/floppy_unit.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/major.h>
#include <sys/sysmacros.h>

namespace linux_layer {

floppy_unit floppy_units[max_floppy_units];

namespace {

constexpr int ioctl_only = 3;
using dos::sector_bytes;

// The path of the drive's auto-detecting node, where it is the usual one; "" where not.
std::string auto_path_of(int number, const std::string &named, dev_t named_node)
{
    if (format_number(named_node) == 0)
        return named;
    std::string path = "/dev/fd" + std::to_string(number);
    struct stat info;
    if (device.stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == floppy_auto_node(number))
        return path;
    return {};
}

// Whether the disk was taken out or changed since the driver last looked.
bool disk_changed(const floppy_unit &u)
{
    floppy_drive_struct state{};
    return device.ioctl(u.control, FDPOLLDRVSTAT, &state) == 0 && (state.flags & FD_DISK_CHANGED);
}

// Whether the driver has no format for the disk on the node the control
// descriptor is open on.  On the node that detects the format the driver
// forgets it when it sees a change of disk, and where it cannot learn the
// new one (the disk still going in, say) the node's size is a placeholder
// of 8 sectors: a read beyond comes up short without reaching the drive.
bool format_unknown(const floppy_unit &u)
{
    floppy_struct format{};
    return device.ioctl(u.control, FDGETPRM, &format) != 0 && errno == ENODEV;
}

// A pass on the driver's own path: the track buffer emptied, then a plain
// read of the node.  The driver's error count, where it keeps one, tells
// the tries.
pass_result driver_pass(floppy_unit &u, drive &d, std::uint32_t first, std::uint16_t count, void *buffer)
{
    if (std::uint16_t code = take_over(u, d, d.path))
        return {read_failure(code)};
    if (device.ioctl(u.control, FDFLUSH, nullptr) != 0) {
        // Without the flush the read would be answered from memory.
        mapped_error mapped = map_errno(errno);
        close_drive(d);
        return {read_failure(mapped.reopen ? mapped.code : dos::general_failure)};
    }
    bool counting = device.ioctl(u.control, FDWERRORCLR, nullptr) == 0;
    if (d.fd < 0) {
        d.fd = device.open(d.path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
        if (d.fd < 0) {
            int error = errno;
            return {read_failure(error == ENXIO ? empty_or_unknown(u) : map_errno(error).code)};
        }
    }
    std::size_t wanted = std::size_t{count} * sector_bytes;
    ssize_t n = read_fully(d.fd, static_cast<char *>(buffer), wanted, static_cast<off_t>(first) * sector_bytes);
    int read_errno = errno; // the read's, before the change-line ioctl can set another
    read_outcome outcome{false, 0};
    if (n < 0 && read_errno == EIO && disk_changed(u)) {
        // The driver's EIO for a disk taken out or changed during the read.
        close_drive(d);
        outcome = read_failure(dos::not_ready);
    } else if (n < 0) {
        outcome = failure_from_errno(d, read_errno);
    } else if (static_cast<std::size_t>(n) < wanted) {
        if (format_unknown(u)) {
            // Short for want of a format, not at the disk's end: the disk
            // was changed under the open node.  Opened again, the node
            // learns the format, or says why it cannot.
            close_drive(d);
            outcome = read_failure(dos::not_ready);
        } else {
            outcome = read_failure(dos::sector_not_found); // the run reaches past the end of the disk
        }
    }
    pass_result result{outcome};
    floppy_write_errors errors{};
    if (counting && device.ioctl(u.control, FDWERRORGET, &errors) == 0) {
        // badness is the highest error count of a request: the tries that
        // failed.  A request that succeeded needed one try more.
        int tries = static_cast<int>(errors.badness) + (outcome.failed ? 0 : 1);
        result.tries = std::max(tries, 1);
    }
    return result;
}

// The unit's first letter decides where its control descriptor goes: on a
// kernel with raw commands, the auto-detecting node, which alone takes them.
void choose_path(floppy_unit &u, dev_t named_node)
{
    u.raw = offers_raw_commands(u.control);
    if (!u.raw)
        return;
    u.auto_path = auto_path_of(u.number, u.path, named_node);
    if (u.auto_path.empty()) {
        u.raw = false; // no auto-detecting node to send the commands through
        return;
    }
    if (u.auto_path == u.path)
        return;
    // The two are never open together: the driver would refuse the second.
    device.close(u.control);
    u.control = open_for_ioctls(u.auto_path);
    if (u.control >= 0) {
        u.path = u.auto_path;
        u.fixed_format = false;
        return;
    }
    u.raw = false;
    u.control = open_for_ioctls(u.path);
}

} // namespace

int open_for_ioctls(const std::string &node) { return device.open(node.c_str(), ioctl_only | O_NONBLOCK | O_CLOEXEC); }

std::uint16_t take_over(floppy_unit &u, drive &d, const std::string &node)
{
    if (u.holder != &d) {
        if (u.holder)
            close_drive(*u.holder);
        u.holder = &d;
    }
    if (u.control >= 0 && node == u.path)
        return 0;
    struct stat info;
    if (device.stat(node.c_str(), &info) != 0)
        return map_errno(errno).code;
    if (d.path != node)
        close_drive(d); // its read descriptor is on another node of the drive
    if (u.control >= 0)
        device.close(u.control);
    u.control = open_for_ioctls(node);
    if (u.control >= 0) {
        u.path = node;
        u.fixed_format = format_number(info.st_rdev) != 0;
        return 0;
    }
    // Another program holds another node of the drive (EBUSY): the old node
    // again, so that the settings stay within reach, and the next pass tries anew.
    u.control = open_for_ioctls(u.path);
    return dos::not_ready;
}

std::uint16_t empty_or_unknown(const floppy_unit &u)
{
    // The drive's change line tells them apart: it stays active while no
    // disk is in the drive.
    floppy_drive_struct state{};
    if (device.ioctl(u.control, FDPOLLDRVSTAT, &state) != 0)
        return dos::not_ready;
    if (state.flags & FD_DISK_CHANGED)
        return dos::not_ready;
    return u.fixed_format ? dos::not_ready : dos::unknown_media;
}

floppy_attachment attach_floppy(const std::string &path)
{
    floppy_attachment attached;
    struct stat info;
    if (device.stat(path.c_str(), &info) != 0 || !is_floppy(info))
        return attached;
    attached.format = format_number(info.st_rdev);
    int number = floppy_drive_number(info.st_rdev);
    for (int i = 0; i < max_floppy_units; ++i) {
        floppy_unit &u = floppy_units[i];
        if (u.used && u.number == number) {
            if (std::find(u.nodes.begin(), u.nodes.end(), path) == u.nodes.end())
                u.nodes.push_back(path);
            attached.unit = i;
            return attached;
        }
    }
    int slot = 0;
    while (slot < max_floppy_units && floppy_units[slot].used)
        ++slot;
    if (slot == max_floppy_units)
        return attached;
    int fd = open_for_ioctls(path);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            attached.unusable = "cf needs read and write permission on the floppy drive's node: it opens it for "
                               "ioctls only (no data moves through that descriptor) to make every pass reach the "
                               "disk; join the group that owns it (usermod -aG floppy USER, or disk) or add a "
                               "udev rule";
        return attached; // otherwise no drive answers there: the passes say so
    }
    floppy_unit &u = floppy_units[slot];
    u = floppy_unit{};
    u.used = true;
    u.number = number;
    u.path = path;
    u.control = fd;
    u.fixed_format = attached.format != 0;
    choose_path(u, info.st_rdev);
    if (u.control < 0) {
        u = floppy_unit{};
        return attached;
    }
    u.nodes.push_back(path);
    if (!u.auto_path.empty() && u.auto_path != path)
        u.nodes.push_back(u.auto_path);
    attached.unit = slot;
    return attached;
}

void attach_floppy_letter(drive &d)
{
    floppy_attachment attached = attach_floppy(d.path);
    if (attached.unit >= 0)
        d.medium = floppy_medium{attached.unit, attached.format};
    if (attached.unusable)
        d.unusable = attached.unusable;
}

pass_result floppy_read(const floppy_medium &floppy, drive &d, std::uint32_t first, std::uint16_t count,
                        void *buffer)
{
    floppy_unit &u = floppy_units[floppy.unit];
    if (u.raw) {
        std::optional<floppy_struct> fixed = fixed_format(floppy.format);
        if (floppy.format == 0 || fixed) {
            if (std::optional<pass_result> result = raw_pass(u, d, fixed ? &*fixed : nullptr, first, count, buffer))
                return *result;
        }
        // A format the raw commands cannot read as DOS sectors: the driver's way.
    }
    return driver_pass(u, d, first, count, buffer);
}

geometry floppy_geometry_of_descriptor(int fd)
{
    floppy_struct format{};
    if (device.ioctl(fd, FDGETPRM, &format) != 0)
        return {};
    return geometry_of_format(format);
}

geometry floppy_geometry(const drive &d, const floppy_medium &floppy)
{
    const floppy_unit &u = floppy_units[floppy.unit];
    // The driver answers for the node its control descriptor is open on
    // (the node it last opened); the control descriptor follows the letter
    // being read, but the raw commands keep it on the auto-detecting node.
    if (u.control >= 0 && u.path == d.path)
        return floppy_geometry_of_descriptor(u.control);
    if (floppy.format != 0) {
        std::optional<floppy_struct> fixed = fixed_format(floppy.format);
        return fixed ? geometry_of_format(*fixed) : geometry{};
    }
    if (u.raw && u.geometry_known)
        return geometry_of_format(u.geometry);
    return {};
}

void forget_floppies()
{
    for (floppy_unit &u : floppy_units) {
        if (u.used && u.control >= 0)
            device.close(u.control);
        u = floppy_unit{};
    }
}

} // namespace linux_layer
