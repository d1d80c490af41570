#include "drives/disk_reach.h"

#include "drives/floppy_formats.h"
#include "drives/mount_table.h"
#include "drives/sysfs_attributes.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace linux_layer {

namespace {

// Volumes on volumes on loop devices on files: deeper than this is a cycle.
constexpr int deepest = 16;

dev_t canonical(dev_t number)
{
    return major(number) == FLOPPY_MAJOR ? floppy_drive_node(number) : number;
}

dev_t whole_disk_of(dev_t number)
{
    return sysfs::is_partition(number) ? sysfs::whole_disk(number).value_or(number) : number;
}

// The node in /dev of the device `number`, as the kernel names it.
std::string node_of(dev_t number)
{
    std::optional<sysfs::device_event> event = sysfs::event_of(number);
    if (!event || event->name.empty())
        return {};
    std::string node = "/dev/" + event->name;
    struct stat info;
    if (stat(node.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == number)
        return node;
    return {};
}

struct loop_backing {
    file_id file;
    std::uint64_t offset = 0; // where the loop device begins in it
    dev_t block_device = 0; // the backing file's own device number, when it is a block device
    std::string path;       // as the loop driver has it, for the mount it lies on
};

// What the loop device `number` is bound to, asked of the driver through a read-only descriptor.
std::optional<loop_backing> backing_of(dev_t number)
{
    std::string node = node_of(number);
    if (node.empty())
        return std::nullopt;
    int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    loop_info64 info{};
    bool bound = ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
    close(fd);
    if (!bound)
        return std::nullopt;
    loop_backing backing;
    backing.file = {static_cast<dev_t>(info.lo_device), static_cast<ino_t>(info.lo_inode)};
    backing.offset = info.lo_offset;
    backing.block_device = static_cast<dev_t>(info.lo_rdevice);
    backing.path = sysfs::loop_backing_file(number);
    return backing;
}

// A number of 512-byte sectors from sysfs, in bytes.
std::optional<std::uint64_t> in_bytes(std::optional<std::uint64_t> sectors)
{
    return sectors ? std::optional<std::uint64_t>(*sectors * 512) : std::nullopt;
}

// What the device `number` holds of its loop device's backing file: all of
// it from the loop's offset on, or a partition's part.
file_part part_of_backing(dev_t number, dev_t whole, const loop_backing &backing)
{
    file_part part{backing.file, backing.offset, UINT64_MAX};
    std::optional<std::uint64_t> start = number == whole ? 0 : in_bytes(sysfs::start(number));
    std::optional<std::uint64_t> size = in_bytes(sysfs::size(number));
    if (start && size) {
        part.begin = backing.offset + *start;
        part.end = part.begin + *size;
    }
    return part;
}

// Every device of the btrfs file system that `member` is one of.
std::vector<dev_t> btrfs_devices_with(dev_t member)
{
    for (std::vector<dev_t> &devices : sysfs::btrfs_file_systems())
        if (std::find(devices.begin(), devices.end(), member) != devices.end())
            return devices;
    return {};
}

class reach_walk {
public:
    explicit reach_walk(bool writes) : writes_(writes) {}

    void add_device(dev_t number, int depth)
    {
        number = canonical(number);
        bool known = std::any_of(reach_.devices.begin(), reach_.devices.end(),
                                 [&](const reached_device &d) { return d.number == number; });
        if (known || depth > deepest)
            return;
        dev_t whole = whole_disk_of(number);
        reach_.devices.push_back({number, whole});
        for (dev_t slave : sysfs::slaves(number))
            add_device(slave, depth + 1);
        // A partition of a loop device holds part of the loop device's backing file.
        if (major(whole) != LOOP_MAJOR)
            return;
        std::optional<loop_backing> backing = backing_of(whole);
        if (!backing)
            return;
        reach_.files.push_back(part_of_backing(number, whole, *backing));
        if (backing->block_device != 0) {
            add_device(backing->block_device, depth + 1);
        } else if (writes_) {
            // Writes into the loop device go on into the file system its backing file lies on.
            struct stat info;
            bool named = stat(backing->path.c_str(), &info) == 0 && info.st_dev == backing->file.device &&
                         info.st_ino == backing->file.inode;
            add_file_system(backing->file.device, named ? mount_id_of(backing->path.c_str()) : 0, depth + 1);
        }
    }

    void add_file_system(dev_t device, int mount_id, int depth)
    {
        if (major(device) != 0) {
            add_device(device, depth);
            return;
        }
        std::optional<mount_entry> mount = find_mount(mount_id, device);
        if (!mount || depth > deepest)
            return;
        struct stat info;
        if (mount->source.rfind('/', 0) == 0 && stat(mount->source.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
            add_device(info.st_rdev, depth + 1);
            if (mount->type == "btrfs")
                for (dev_t member : btrfs_devices_with(info.st_rdev))
                    add_device(member, depth + 1);
        }
        // An overlay writes into its upper directory's file system.
        std::string upper = mount_option(mount->options, "upperdir");
        if (mount->type == "overlay" && !upper.empty() && stat(upper.c_str(), &info) == 0)
            add_file_system(info.st_dev, mount_id_of(upper.c_str()), depth + 1);
    }

    disk_reach result() { return std::move(reach_); }

private:
    bool writes_;
    disk_reach reach_;
};

} // namespace

disk_reach reads_of_device(dev_t number)
{
    reach_walk walk(false);
    walk.add_device(number, 0);
    return walk.result();
}

disk_reach writes_on_file_system(dev_t device, int mount_id)
{
    reach_walk walk(true);
    walk.add_file_system(device, mount_id, 0);
    return walk.result();
}

bool meet(const disk_reach &writes, const disk_reach &reads)
{
    for (const file_part &w : writes.files)
        for (const file_part &r : reads.files)
            if (w.file == r.file && w.begin < r.end && r.begin < w.end)
                return true;
    for (const reached_device &w : writes.devices)
        for (const reached_device &r : reads.devices)
            if (w.number == r.number || w.whole == r.number || w.number == r.whole)
                return true;
    return false;
}

} // namespace linux_layer
