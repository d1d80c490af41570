#include "drives/scsi_target.h"

#include "drives/device_calls.h"
#include "drives/sysfs_attributes.h"

#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace linux_layer {

namespace {

constexpr std::uint64_t read_10_last_block = 0xFFFFFFFF; // its block address has 32 bits

// The whole disk a partition lies on, opened read-only: its node is named
// in the disk's uevent, and must be the disk that sysfs says it is.
int open_whole_disk(dev_t partition)
{
    std::optional<sysfs::device_event> disk = sysfs::whole_disk_event(partition);
    if (!disk || !disk->number || disk->name.empty() || disk->name.find("..") != std::string::npos)
        return -1;
    std::string path = "/dev/" + disk->name;
    struct stat info;
    if (device.stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode) || info.st_rdev != *disk->number)
        return -1;
    int fd = device.open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The descriptor must stand for the disk checked, not what the name was changed to meanwhile.
    if (device.fstat(fd, &info) != 0 || info.st_rdev != *disk->number) {
        device.close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::optional<scsi_medium> scsi_target_of(dev_t node, unsigned logical_block)
{
    // Without sysfs (not mounted, as in some containers) a partition cannot
    // be told from a whole disk, and SG_IO on a partition's node reaches its
    // whole disk from the disk's first sector: the plain way reads the right
    // sectors on either.
    if (!sysfs::has_device(node))
        return std::nullopt;
    if (!sysfs::is_partition(node))
        return scsi_medium{}; // a whole disk
    std::optional<std::uint64_t> start = sysfs::start(node);
    std::optional<std::uint64_t> sectors = start ? sysfs::size(node) : std::nullopt;
    if (!sectors || *sectors == 0 || (*start + *sectors) * 512 / logical_block > read_10_last_block)
        return std::nullopt;
    int fd = open_whole_disk(node);
    if (fd < 0)
        return std::nullopt; // the plain way: reads of the partition's own node
    return scsi_medium{fd, *start, *sectors};
}

} // namespace linux_layer
