#include "drives/disk_reach.h"

#include "drives/floppy_formats.h"
#include "drives/mount_table.h"
#include "drives/sysfs_attributes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <optional>
#include <string>
#include <string_view>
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

// File systems in memory, which hold no disk's bytes.
bool in_memory(const std::string &type) { return type == "tmpfs" || type == "ramfs" || type == "devtmpfs"; }

// File systems served from another machine: no drive cf reads lies under them.
bool over_network(const std::string &type)
{
    for (const char *remote : {"nfs", "nfs4", "cifs", "smb3", "9p", "virtiofs", "fuse.sshfs"})
        if (type == remote)
            return true;
    return false;
}

bool is_fuse(const std::string &type) { return type == "fuse" || type.starts_with("fuse."); }

// The name that `path` (a full name) has inside the file system of `mount`; "" where it is not under it.
std::string name_inside(const std::string &path, const mount_entry &mount)
{
    std::string_view rest = path;
    if (mount.point != "/") {
        if (!rest.starts_with(mount.point) || (rest.size() > mount.point.size() && rest[mount.point.size()] != '/'))
            return {};
        rest.remove_prefix(mount.point.size());
    }
    if (mount.root != "/")
        return mount.root + std::string(rest);
    return rest.empty() ? std::string(1, '/') : std::string(rest);
}

std::string not_in_the_table(int mount_id)
{
    return mount_id != 0 ? "on a mount that is not in cf's mount table (another mount namespace's, as through "
                           "/proc/PID/root)"
                         : "on a file system that cf cannot find in its mount table";
}

class reach_walk {
public:
    explicit reach_walk(bool writes) : writes_(writes) {}

    void add_device(dev_t number, int depth)
    {
        number = canonical(number);
        bool known = std::any_of(reach_.devices.begin(), reach_.devices.end(),
                                 [&](const reached_device &d) { return d.number == number; });
        if (known)
            return;
        if (depth > deepest) {
            cannot("on devices built on each other deeper than cf follows");
            return;
        }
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
        file_part part = part_of_backing(number, whole, *backing);
        reach_.files.push_back(part);
        if (backing->block_device != 0) {
            add_device(backing->block_device, depth + 1);
            return;
        }
        struct stat info;
        bool named = stat(backing->path.c_str(), &info) == 0 && info.st_dev == backing->file.device &&
                     info.st_ino == backing->file.inode;
        int mount_id = named ? mount_id_of(backing->path.c_str()) : 0;
        if (named)
            add_file(backing->path, info, mount_id, part.begin, part.end, depth + 1);
        // A removed backing file keeps its bytes where cf finds them only by
        // the file's device number: not in a btrfs subvolume, nor through an
        // overlay or FUSE.
        std::optional<mount_entry> mount;
        if (!named && major(backing->file.device) == 0)
            mount = find_mount(0, backing->file.device);
        if (!named && major(backing->file.device) == 0 &&
            (!mount || (!writes_ && (mount->type == "overlay" || is_fuse(mount->type)))))
            cannot("on a loop device whose backing file was removed from a file system cf cannot follow");
        else if (writes_)
            // Writes into the loop device go on into the file system its backing file lies on.
            add_file_system(backing->file.device, mount_id, depth + 1);
    }

    // The device-less file system `device` is mounted from, where its
    // backing must be followed further; none where it need not be (it keeps
    // its bytes in memory or across a network) or cannot be (said so).
    std::optional<mount_entry> mount_to_follow(dev_t device, int mount_id, int depth)
    {
        if (depth > deepest) {
            cannot("on file systems built on each other deeper than cf follows");
            return std::nullopt;
        }
        std::optional<mount_entry> mount = find_mount(mount_id, device);
        if (!mount) {
            cannot(not_in_the_table(mount_id));
            return std::nullopt;
        }
        if (in_memory(mount->type) || over_network(mount->type))
            return std::nullopt;
        return mount;
    }

    // The bytes of the file `info` at `path`, from `begin` up to `end`.
    void add_file(const std::string &path, const struct stat &info, int mount_id, std::uint64_t begin,
                  std::uint64_t end, int depth)
    {
        reach_.files.push_back({{info.st_dev, info.st_ino}, begin, end});
        if (major(info.st_dev) != 0)
            return;
        std::optional<mount_entry> mount = mount_to_follow(info.st_dev, mount_id, depth);
        if (!mount)
            return;
        if (mount->type == "overlay") {
            std::string inside = name_inside(path, *mount);
            if (inside.empty()) {
                cannot("on an overlay mounted at " + mount->point + ", where cf cannot find it");
                return;
            }
            // The file is one of the layers' files of the same name: every one there may hold its bytes.
            for (const std::string &layer : overlay_layers(mount->options)) {
                if (!layer_found(layer))
                    return;
                std::string name = layer + inside;
                struct stat real;
                if (stat(name.c_str(), &real) == 0)
                    add_file(name, real, mount_id_of(name.c_str()), begin, end, depth + 1);
            }
            return;
        }
        add_source_bytes(*mount, depth);
    }

    void add_file_system(dev_t device, int mount_id, int depth)
    {
        // A mount of another namespace: what its paths name is not what cf's name.
        if (mount_id != 0 && !find_mount(mount_id, device))
            cannot(not_in_the_table(mount_id));
        if (major(device) != 0) {
            add_device(device, depth);
            return;
        }
        std::optional<mount_entry> mount = mount_to_follow(device, mount_id, depth);
        if (!mount)
            return;
        if (mount->type == "overlay") {
            std::vector<std::string> layers = overlay_layers(mount->options);
            if (layers.empty())
                cannot("on an overlay whose layers the mount table does not name");
            // The upper layer takes the writes; a file copied up comes from a lower one.
            for (const std::string &layer : layers) {
                if (!layer_found(layer))
                    return;
                struct stat info;
                if (stat(layer.c_str(), &info) == 0)
                    add_file_system(info.st_dev, mount_id_of(layer.c_str()), depth + 1);
            }
            return;
        }
        add_source_writes(*mount, depth);
    }

    disk_reach result() { return std::move(reach_); }

private:
    void cannot(std::string why)
    {
        if (!reach_.unknown)
            reach_.unknown = std::move(why);
    }

    // A layer of an overlay, as its mount named it, still names a folder:
    // one named relative to where the overlay was mounted from, or renamed
    // since, cannot be found again.
    bool layer_found(const std::string &layer)
    {
        struct stat info;
        if (!layer.starts_with('/'))
            cannot("on an overlay whose layer " + layer + " is named relative to the folder it was mounted from");
        else if (stat(layer.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            cannot("on an overlay whose layer " + layer + " is not there (renamed or removed since the mount)");
        else
            return true;
        return false;
    }

    // The source a mount names, where it is a file (a FUSE daemon's, a file
    // system mounted straight from an image) or a block device.
    static bool source_of(const mount_entry &mount, struct stat &info)
    {
        return mount.source.starts_with('/') && stat(mount.source.c_str(), &info) == 0;
    }

    // Where the bytes of a file of a device-less file system are kept,
    // beside the file itself: in a FUSE daemon's source, or in the image
    // that the file system is mounted from.
    void add_source_bytes(const mount_entry &mount, int depth)
    {
        struct stat info;
        bool found = source_of(mount, info);
        if (found && S_ISREG(info.st_mode)) {
            // What the daemon makes of its source is its own: all of it counts.
            add_file(mount.source, info, mount_id_of(mount.source.c_str()), 0, UINT64_MAX, depth + 1);
        } else if (is_fuse(mount.type)) {
            if (found && S_ISBLK(info.st_mode))
                add_device(info.st_rdev, depth + 1);
            else
                cannot("on a FUSE file system whose source (" + mount.source + ") cf cannot find");
        }
    }

    // The same for writes into the file system: they reach its source and
    // the file system that lies on in turn.
    void add_source_writes(const mount_entry &mount, int depth)
    {
        struct stat info;
        bool found = source_of(mount, info);
        if (found && S_ISBLK(info.st_mode)) {
            add_device(info.st_rdev, depth + 1);
            if (mount.type == "btrfs")
                for (dev_t member : btrfs_devices_with(info.st_rdev))
                    add_device(member, depth + 1);
        } else if (found && (S_ISREG(info.st_mode) || (is_fuse(mount.type) && S_ISDIR(info.st_mode)))) {
            int mount_id = mount_id_of(mount.source.c_str());
            if (S_ISREG(info.st_mode))
                add_file(mount.source, info, mount_id, 0, UINT64_MAX, depth + 1);
            add_file_system(info.st_dev, mount_id, depth + 1);
        } else if (is_fuse(mount.type)) {
            cannot("on a FUSE file system whose source (" + mount.source + ") cf cannot find");
        } else {
            cannot("on a file system of type " + mount.type + " (" + mount.source + ") that cf cannot follow to a disk");
        }
    }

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

disk_reach bytes_of_file(const std::string &path, const struct stat &info, int mount_id)
{
    reach_walk walk(false);
    walk.add_file(path, info, mount_id, 0, UINT64_MAX, 0);
    return walk.result();
}

disk_reach reads_of_drive(const std::string &path, const struct stat &info)
{
    if (S_ISBLK(info.st_mode))
        return reads_of_device(info.st_rdev);
    if (!S_ISREG(info.st_mode))
        return {};
    char full[PATH_MAX];
    return bytes_of_file(realpath(path.c_str(), full) ? full : path, info, mount_id_of(path.c_str()));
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
