#include "drives/scsi_target.h"

#include "drives/device_calls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace linux_layer {

namespace {

constexpr std::uint64_t read_10_last_block = 0xFFFFFFFF; // its block address has 32 bits

// The text of a small sysfs file, "" when there is none.
std::string sysfs_text(const std::string &path)
{
    int fd = device.open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[512];
    ssize_t n = device.pread(fd, text, sizeof text - 1, 0);
    device.close(fd);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string{};
}

// A decimal number in a sysfs file; false when the file has none.
bool sysfs_number(const std::string &path, std::uint64_t &value)
{
    std::string text = sysfs_text(path);
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    char *end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return *end == '\n' || *end == '\0';
}

// The whole disk a partition lies on, opened read-only: its node is named
// in the disk's uevent, and must be the disk that sysfs says it is.
int open_whole_disk(const std::string &partition_dir)
{
    std::string uevent = sysfs_text(partition_dir + "/../uevent");
    unsigned disk_major = 0, disk_minor = 0;
    std::string name;
    for (std::size_t at = 0; at < uevent.size();) {
        std::size_t end = uevent.find('\n', at);
        std::string line = uevent.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind("MAJOR=", 0) == 0)
            disk_major = static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 10));
        else if (line.rfind("MINOR=", 0) == 0)
            disk_minor = static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 10));
        else if (line.rfind("DEVNAME=", 0) == 0)
            name = line.substr(8);
        at = end == std::string::npos ? uevent.size() : end + 1;
    }
    if (name.empty() || name.find("..") != std::string::npos)
        return -1;
    std::string path = "/dev/" + name;
    struct stat info;
    if (device.stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode) ||
        info.st_rdev != makedev(disk_major, disk_minor))
        return -1;
    int fd = device.open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The descriptor must stand for the disk checked, not what the name was changed to meanwhile.
    if (device.fstat(fd, &info) != 0 || info.st_rdev != makedev(disk_major, disk_minor)) {
        device.close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::optional<scsi_medium> scsi_target_of(dev_t node, unsigned logical_block)
{
    char dir[64];
    std::snprintf(dir, sizeof dir, "/sys/dev/block/%u:%u", major(node), minor(node));
    struct stat info;
    // Without sysfs (not mounted, as in some containers) a partition cannot
    // be told from a whole disk, and SG_IO on a partition's node reaches its
    // whole disk from the disk's first sector: the plain way reads the right
    // sectors on either.
    if (device.stat(dir, &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    if (device.stat((std::string(dir) + "/partition").c_str(), &info) != 0)
        return scsi_medium{}; // a whole disk
    std::uint64_t start = 0, sectors = 0;
    if (!sysfs_number(std::string(dir) + "/start", start) || !sysfs_number(std::string(dir) + "/size", sectors) ||
        sectors == 0 || (start + sectors) * 512 / logical_block > read_10_last_block)
        return std::nullopt;
    int fd = open_whole_disk(dir);
    if (fd < 0)
        return std::nullopt; // the plain way: reads of the partition's own node
    return scsi_medium{fd, start, sectors};
}

} // namespace linux_layer
