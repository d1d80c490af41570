#include "drives/drive_geometry.h"

#include "drives/device_calls.h"
#include "drives/floppy.h"
#include "drives/floppy_formats.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

namespace linux_layer {

namespace {

// By what stands behind the descriptor: the floppy driver's format, a block
// device's capacity, an image's size.
geometry geometry_of_descriptor(int fd)
{
    struct stat info;
    if (device.fstat(fd, &info) != 0)
        return {};
    if (is_floppy(info))
        return floppy_geometry_of_descriptor(fd);
    if (S_ISREG(info.st_mode))
        return info.st_size < 0 ? geometry{} : geometry_by_size(static_cast<unsigned long long>(info.st_size));
    if (!S_ISBLK(info.st_mode))
        return {};
    unsigned long long bytes = 0;
    if (device.ioctl(fd, BLKGETSIZE64, &bytes) != 0)
        return {};
    return geometry_by_size(bytes);
}

} // namespace

geometry node_geometry(const drive &d)
{
    if (d.simulated())
        return geometry_of(d);
    unsigned format = 0;
    if (const auto *floppy = std::get_if<floppy_medium>(&d.medium)) {
        format = floppy->format;
    } else if (std::holds_alternative<unopened_path>(d.medium) || std::holds_alternative<floppy_node>(d.medium)) {
        // Not attached (yet): the node's number tells its format all the same.
        struct stat info;
        if (device.stat(d.path.c_str(), &info) == 0 && is_floppy(info))
            format = format_number(info.st_rdev);
    }
    std::optional<floppy_struct> fixed = format != 0 ? fixed_format(format) : std::nullopt;
    return fixed ? geometry_of_format(*fixed) : geometry{};
}

geometry geometry_of(const drive &d)
{
    if (const auto *simulated = std::get_if<simulated_medium>(&d.medium)) {
        const fault_map &map = simulated->drive->map();
        return map.shape.known() ? map.shape : geometry_by_size(std::uint64_t{map.sectors} * dos::sector_bytes);
    }
    if (const auto *floppy = std::get_if<floppy_medium>(&d.medium))
        return floppy_geometry(d, *floppy);
    int fd = d.fd;
    if (fd < 0) {
        // Asked through a read-only descriptor of its own, which opens
        // without a disk too and moves no data.
        fd = device.open(d.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {};
    }
    geometry g = geometry_of_descriptor(fd);
    if (fd != d.fd)
        device.close(fd);
    return g;
}

} // namespace linux_layer
