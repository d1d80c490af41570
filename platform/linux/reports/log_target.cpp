#include "reports/log_target.h"

#include "drives/disk_reach.h"
#include "drives/mount_table.h"
#include "drives/simulated_drive.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/major.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace linux_layer {

namespace {

const char *const no_disk = "; cf never writes to a disk";
const char *const file_pipe_or_null = "; the log goes to a file, a pipe or /dev/null";

struct drive_facts {
    char letter = 'A';
    std::string path;
    std::string name;   // the file's full name, to meet a log that is not there yet
    bool image = false; // an image file, all of which is `reads.files[0]`
    disk_reach reads;
};

std::string parent_of(const std::string &path)
{
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The full name a path stands for, links resolved, even where the file itself is not there.
std::string full_name(const std::string &path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved))
        return resolved;
    if (!realpath(parent_of(path).c_str(), resolved))
        return path;
    std::string name = resolved;
    if (name.back() != '/')
        name += '/';
    return name + path.substr(path.find_last_of('/') + 1);
}

std::vector<drive_facts> facts_of(const std::optional<std::string> (&drive_paths)[drive_letters])
{
    std::vector<drive_facts> facts;
    for (int i = 0; i < drive_letters; ++i) {
        if (!drive_paths[i] || is_simulated(*drive_paths[i]))
            continue;
        drive_facts d;
        d.letter = static_cast<char>('A' + i);
        d.path = *drive_paths[i];
        d.name = full_name(d.path);
        struct stat info;
        if (stat(d.path.c_str(), &info) == 0) {
            if (S_ISREG(info.st_mode)) {
                d.image = true;
                d.reads.files.push_back({{info.st_dev, info.st_ino}});
            } else if (S_ISBLK(info.st_mode)) {
                d.reads = reads_of_device(info.st_rdev);
            }
        }
        facts.push_back(std::move(d));
    }
    return facts;
}

std::string drive_and_path(const drive_facts &d) { return std::string("drive ") + d.letter + ": (" + d.path + ")"; }

bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The JSON would land among the screen's bytes or the summary's.
const char *standard_stream(const struct stat &info)
{
    struct stat stream;
    if (fstat(STDOUT_FILENO, &stream) == 0 && same_file(info, stream))
        return "standard output, where the screen goes";
    if (fstat(STDERR_FILENO, &stream) == 0 && same_file(info, stream))
        return "standard error, where the summary goes";
    return nullptr;
}

bool is_terminal_device(dev_t number)
{
    unsigned m = major(number);
    return m == TTY_MAJOR || m == TTYAUX_MAJOR || m == PTY_SLAVE_MAJOR ||
           (m >= UNIX98_PTY_SLAVE_MAJOR && m < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT);
}

// What the file system under the log reaches, against every drive's reads.
std::string meets_a_drive(const disk_reach &writes, const std::vector<drive_facts> &drives)
{
    for (const drive_facts &d : drives)
        if (meet(writes, d.reads))
            return "on a file system on " + drive_and_path(d) + no_disk;
    return {};
}

log_target examine_existing(const struct stat &info, int mount_id, const std::vector<drive_facts> &drives)
{
    log_target target;
    target.exists = true;
    if (S_ISCHR(info.st_mode) && info.st_rdev == makedev(MEM_MAJOR, 3)) {
        target.kind = log_kind::null_device;
        return target;
    }
    if (const char *stream = standard_stream(info)) {
        target.refusal = stream;
        return target;
    }
    if (S_ISDIR(info.st_mode))
        target.refusal = std::strerror(EISDIR);
    else if (S_ISBLK(info.st_mode))
        target.refusal = std::string("a block device") + no_disk;
    else if (S_ISCHR(info.st_mode))
        target.refusal = std::string(is_terminal_device(info.st_rdev) ? "a terminal" : "a character device") +
                         file_pipe_or_null;
    else if (S_ISSOCK(info.st_mode))
        target.refusal = std::string("a socket") + file_pipe_or_null;
    else if (S_ISFIFO(info.st_mode))
        target.kind = log_kind::pipe;
    else if (!S_ISREG(info.st_mode))
        target.refusal = std::string("not a regular file") + file_pipe_or_null;
    if (!S_ISREG(info.st_mode))
        return target;

    file_id own{info.st_dev, info.st_ino};
    for (const drive_facts &d : drives) {
        const std::vector<file_part> &files = d.reads.files;
        if (std::none_of(files.begin(), files.end(), [&](const file_part &part) { return part.file == own; }))
            continue;
        target.refusal = d.image ? std::string("the image of drive ") + d.letter + ":" + no_disk
                                 : "the backing file of " + drive_and_path(d) + no_disk;
        return target;
    }
    target.refusal = meets_a_drive(writes_on_file_system(info.st_dev, mount_id), drives);
    return target;
}

// A log that is not there yet is made in its folder, on the folder's file system.
log_target examine_new(const std::string &path, const std::vector<drive_facts> &drives)
{
    log_target target;
    std::string folder = parent_of(path);
    struct stat info;
    if (path.back() == '/')
        target.refusal = std::strerror(EISDIR);
    else if (stat(folder.c_str(), &info) != 0 || faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        target.refusal = std::strerror(errno);
    else if (!S_ISDIR(info.st_mode))
        target.refusal = std::strerror(ENOTDIR);
    if (!target.refusal.empty())
        return target;

    std::string name = full_name(path);
    for (const drive_facts &d : drives)
        if (d.name == name) {
            target.refusal = std::string("the path of drive ") + d.letter + ":" + no_disk;
            return target;
        }
    int mount_id = mount_id_of(folder.c_str());
    std::optional<mount_entry> mount = find_mount(mount_id, info.st_dev);
    if (mount && mount->type == "devtmpfs") {
        target.refusal = "not there, and cf makes no file among the device nodes";
        return target;
    }
    target.refusal = meets_a_drive(writes_on_file_system(info.st_dev, mount_id), drives);
    return target;
}

} // namespace

log_target examine_log_path(const std::string &path, const std::optional<std::string> (&drive_paths)[drive_letters])
{
    std::vector<drive_facts> drives = facts_of(drive_paths);
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        log_target target = examine_existing(info, mount_id_of(path.c_str()), drives);
        if (target.refusal.empty() && target.kind == log_kind::file &&
            faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            target.refusal = std::strerror(errno);
        return target;
    }
    log_target target;
    if (errno != ENOENT)
        target.refusal = std::strerror(errno);
    else if (lstat(path.c_str(), &info) == 0)
        target.refusal = "a symbolic link to nothing; cf makes no file through a link";
    else
        target = examine_new(path, drives);
    return target;
}

log_target examine_log_descriptor(int fd, const std::optional<std::string> (&drive_paths)[drive_letters])
{
    struct stat info;
    if (fstat(fd, &info) != 0) {
        log_target target;
        target.refusal = std::strerror(errno);
        return target;
    }
    return examine_existing(info, mount_id_of(fd), facts_of(drive_paths));
}

} // namespace linux_layer
