#include "drives/drive_geometry.h"

#include "drives/device_calls.h"
#include "drives/floppy.h"

#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <sys/stat.h>

namespace linux_layer {

namespace {

// What the floppy driver uses for the disk in the drive; unknown for
// formats whose sectors are not all of one size in one order.
geometry floppy_geometry(int fd)
{
    floppy_struct format{};
    if (device.ioctl(fd, FDGETPRM, &format) != 0)
        return {};
    unsigned sector_bytes = FD_SECTSIZE(&format);
    if ((format.rate & FD_2M) || format.sect == 0 || format.head == 0 || format.track == 0)
        return {};
    unsigned long long sectors_512 = 1ull * format.track * format.head * format.sect * (sector_bytes / 512);
    if (sector_bytes < 512 || sectors_512 != format.size)
        return {};
    geometry g;
    g.cylinders = format.track;
    g.heads = format.head;
    g.sectors = format.sect / (sector_bytes / 512);
    g.sector_bytes = sector_bytes;
    g.first_sector = FD_SECTBASE(&format);
    g.swapped_sides = (format.stretch & FD_SWAPSIDES) != 0;
    return g;
}

// By what stands behind the descriptor: the floppy driver's format, a block
// device's capacity, an image's size.
geometry geometry_of_descriptor(int fd)
{
    struct stat info;
    if (device.fstat(fd, &info) != 0)
        return {};
    if (is_floppy(info))
        return floppy_geometry(fd);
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

geometry geometry_of(const drive &d)
{
    if (d.simulated) {
        const fault_map &map = d.simulated->map();
        return map.shape.known() ? map.shape : geometry_by_size(std::uint64_t{map.sectors} * 512);
    }
    int fd = d.fd;
    if (fd < 0) {
        // A drive whose reads go through a descriptor of their own (the
        // floppy controller's): asked through a read-only one, which opens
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
