/*
 * Compares what a write would reach, as files and devices, with what each drive's reads reach, and
 * answers with a problem whose text is the refusal, or an empty one. facts_of gathers the drives'
 * side once; the judging functions only read it, so it describes the drives as they were at that
 * moment. Before a file exists, its full name and its folder can be judged; once it is open, its
 * descriptor is, which also lets the mount table be checked against the kernel's own answer. A
 * certain conflict is looked for before doubt is reported.
 */
#include "reports/write_target.h"

#include "drives/mount_table.h"
#include "drives/simulated_drive.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace linux_layer {

namespace {

const char *const no_disk = "; cf never writes to a disk";
const char *const cannot_tell = "; cf cannot tell that it lies apart from every drive it reads";

std::string parent_of(const std::string &path)
{
    // "logs/a" gives "logs" and a bare "a" gives "."; for "/a" the slash is at 0, where substr
    // would leave an empty path, so the root is named outright.
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A drive known by its path alone (a map's) has no letter.
std::string drive_name(const drive_facts &d)
{
    return d.letter ? std::string("drive ") + d.letter + ":" : std::string("the drive scanned");
}

std::string drive_and_path(const drive_facts &d) { return drive_name(d) + " (" + d.path + ")"; }

bool holds(const disk_reach &reach, const file_id &file)
{
    return std::any_of(reach.files.begin(), reach.files.end(), [&](const file_part &part) { return part.file == file; });
}

// What the writes into a file system reach, against every drive's reads; and
// where cf cannot follow the writes or a drive's reads, a refusal too.
problem writes_meet_drives(const disk_reach &writes, const std::vector<drive_facts> &drives)
{
    // Every drive is tried for a certain meeting before any unknown counts, so that the refusal
    // names the drive concerned rather than a doubt about another.
    for (const drive_facts &d : drives)
        if (meet(writes, d.reads))
            return "on a file system on " + drive_and_path(d) + no_disk;
    // With no drive present there is nothing to harm, so an unknown reach on either side is no
    // reason to refuse.
    bool any_drive = std::any_of(drives.begin(), drives.end(), [](const drive_facts &d) { return d.present; });
    if (!any_drive)
        return {};
    for (const drive_facts &d : drives)
        if (d.reads.unknown)
            return drive_and_path(d) + " is " + d.reads.unknown.why + cannot_tell;
    if (writes.unknown)
        return writes.unknown.why + cannot_tell;
    return {};
}

// The families of file systems whose kind the descriptor itself tells.
const char *family_of(long magic)
{
    switch (magic) {
    case OVERLAYFS_SUPER_MAGIC:
        return "overlay";
    case FUSE_SUPER_MAGIC:
        return "fuse";
    case TMPFS_MAGIC:
        return "tmpfs";
    case BTRFS_SUPER_MAGIC:
        return "btrfs";
    default:
        return nullptr;
    }
}

} // namespace

std::string full_name(const std::string &path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved))
        return resolved;
    // realpath fails for a file not made yet, so its folder is resolved and the last part put
    // back: with "logs" a link to /data/logs, "logs/a" becomes "/data/logs/a". Where the folder
    // cannot be resolved either, the path stays as given.
    if (!realpath(parent_of(path).c_str(), resolved))
        return path;
    std::string name = resolved;
    if (name.back() != '/')
        name += '/';
    return name + path.substr(path.find_last_of('/') + 1);
}

std::vector<drive_facts> facts_of(const std::vector<drive_path> &drives)
{
    std::vector<drive_facts> facts;
    for (const drive_path &drive : drives) {
        if (is_simulated(drive.path))
            continue;
        drive_facts d;
        d.letter = drive.letter;
        d.path = drive.path;
        d.name = full_name(d.path);
        struct stat info;
        // A path that is missing, or is neither a regular file nor a block device, still gets its
        // entry with `present` false: names_a_drive needs the name to keep a new file from taking
        // that place.
        if (stat(d.path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
            d.present = true;
            d.image = S_ISREG(info.st_mode);
            d.reads = reads_of_drive(d.path, info);
        }
        facts.push_back(std::move(d));
    }
    return facts;
}

problem names_a_drive(const std::string &name, const std::vector<drive_facts> &drives)
{
    for (const drive_facts &d : drives)
        if (d.name == name)
            return "the path of " + drive_name(d) + no_disk;
    return {};
}

problem file_meets_drives(const std::string &name, const struct stat &info, int mount_id,
                          const std::vector<drive_facts> &drives)
{
    disk_reach bytes = bytes_of_file(name, info, mount_id);
    for (const drive_facts &d : drives) {
        if (std::none_of(bytes.files.begin(), bytes.files.end(),
                         [&](const file_part &part) { return holds(d.reads, part.file); }))
            continue;
        return d.image ? "the image of " + drive_name(d) + no_disk
                       : "the backing file of " + drive_and_path(d) + no_disk;
    }
    disk_reach writes = writes_on_file_system(info.st_dev, mount_id);
    // Doubt about the file's own bytes counts as doubt about the writes, unless the file system
    // already gave a reason, which is kept.
    if (!writes.unknown)
        writes.unknown = bytes.unknown;
    return writes_meet_drives(writes, drives);
}

problem folder_meets_drives(const struct stat &info, int mount_id, const std::vector<drive_facts> &drives)
{
    return writes_meet_drives(writes_on_file_system(info.st_dev, mount_id), drives);
}

problem made_file_meets_drives(int fd, const std::vector<drive_facts> &drives)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return std::strerror(errno);
    int mount_id = mount_id_of(fd);
    // The name comes from the descriptor, not from the path it was opened by, so the file judged
    // is the one that will be written.
    if (problem refused = file_meets_drives(name_of_descriptor(fd), info, mount_id, drives))
        return refused;
    return mount_disagrees(fd, mount_id);
}

problem mount_disagrees(int fd, int mount_id)
{
    struct statfs file_system;
    struct stat info;
    if (fstatfs(fd, &file_system) != 0 || fstat(fd, &info) != 0)
        return {};
    const char *family = family_of(static_cast<long>(file_system.f_type));
    if (!family)
        return {};
    std::optional<mount_entry> mount = find_mount(mount_id, info.st_dev);
    if (!mount)
        return {}; // the reach says so
    // FUSE mounts appear in the table as "fuse", "fuseblk" or "fuse." with a subtype, such as
    // "fuse.sshfs"; the other families must match their name exactly.
    bool agrees = std::string(family) == "fuse" ? mount->type == "fuse" || mount->type == "fuseblk" ||
                                                      mount->type.starts_with("fuse.")
                                                : mount->type == family;
    if (agrees)
        return {};
    return std::string("on a file system of kind ") + family + " that the mount table names " + mount->type +
           cannot_tell;
}

disk_reach writes_into(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return {};
    int mount_id = mount_id_of(fd);
    disk_reach writes = writes_on_file_system(info.st_dev, mount_id);
    disk_reach bytes = bytes_of_file(name_of_descriptor(fd), info, mount_id);
    writes.files.insert(writes.files.end(), bytes.files.begin(), bytes.files.end());
    writes.devices.insert(writes.devices.end(), bytes.devices.begin(), bytes.devices.end());
    if (!writes.unknown)
        writes.unknown = bytes.unknown;
    return writes;
}

void remove_made_file(int folder, const std::string &name, int fd)
{
    struct stat made, there;
    // Device and inode together identify a file, and the open `fd` keeps the inode from being
    // reused. A link now under the name is compared as itself, not followed to its target.
    if (fstat(fd, &made) == 0 && fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        made.st_dev == there.st_dev && made.st_ino == there.st_ino)
        unlinkat(folder, name.c_str(), 0);
}

} // namespace linux_layer
