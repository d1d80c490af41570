#include "reports/log_target.h"

#include "drives/mount_table.h"
#include "reports/write_target.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/major.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace linux_layer {

namespace {

const char *const no_disk = "; cf never writes to a disk";
const char *const file_pipe_or_null = "; the log goes to a file, a pipe or /dev/null";

std::vector<drive_facts> facts_of(const std::optional<std::string> (&drive_paths)[drive_letters])
{
    std::vector<drive_path> drives;
    for (int i = 0; i < drive_letters; ++i)
        if (drive_paths[i])
            drives.push_back({static_cast<char>('A' + i), *drive_paths[i]});
    return facts_of(drives);
}

// "log" gives ".", "/log" gives "/" and "/a/log" gives "/a". The slash at 0 needs its own case, as
// the substring before it is empty.
std::string parent_of(const std::string &path)
{
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

// An inode number is unique only within its device, so both must agree.
bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The JSON would land among the screen's bytes or the summary's.
const char *standard_stream(const struct stat &info)
{
    struct stat stream;
    // This also catches a stream redirected to a file or a pipe, whatever name the log's path
    // gives it.
    if (fstat(STDOUT_FILENO, &stream) == 0 && same_file(info, stream))
        return "standard output, where the screen goes";
    if (fstat(STDERR_FILENO, &stream) == 0 && same_file(info, stream))
        return "standard error, where the summary goes";
    return nullptr;
}

// Chooses only the wording of a refusal: a character device other than /dev/null is refused either
// way.
bool is_terminal_device(dev_t number)
{
    unsigned m = major(number);
    return m == TTY_MAJOR || m == TTYAUX_MAJOR || m == PTY_SLAVE_MAJOR ||
           (m >= UNIX98_PTY_SLAVE_MAJOR && m < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT);
}

// A target that is there, `info`, whose full name is `name`, on mount `mount_id`.
log_target examine_existing(const struct stat &info, const std::string &name, int mount_id,
                            const std::vector<drive_facts> &drives)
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
    if (S_ISREG(info.st_mode))
        target.refusal = file_meets_drives(name, info, mount_id, drives);
    return target;
}

// A log that is not there yet is made in its folder, `folder`, at the full name `name`.
problem examine_new(const std::string &name, const struct stat &folder, int mount_id,
                    const std::vector<drive_facts> &drives)
{
    if (problem taken = names_a_drive(name, drives))
        return taken;
    std::optional<mount_entry> mount = find_mount(mount_id, folder.st_dev);
    if (mount && mount->type == "devtmpfs")
        return "not there, and cf makes no file among the device nodes";
    return folder_meets_drives(folder, mount_id, drives);
}

const char *const dangling_link = "a symbolic link to nothing; cf makes no file through a link";

// Non-blocking: a FIFO opens only when read, and no write waits for room.
constexpr int append_flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The existing target that `resolved` (an O_PATH descriptor) stands for,
// judged by that descriptor and opened through it, so that what is opened is
// what was judged: a device put in its place meanwhile is never opened.
opened_log open_existing(int resolved, const std::vector<drive_facts> &drives)
{
    opened_log log;
    struct stat info;
    if (fstat(resolved, &info) != 0) {
        log.refusal = std::strerror(errno);
        return log;
    }
    int mount_id = mount_id_of(resolved);
    log_target target = examine_existing(info, name_of_descriptor(resolved), mount_id, drives);
    if (!target.refusal && target.kind == log_kind::file)
        target.refusal = mount_disagrees(resolved, mount_id);
    if (target.refusal) {
        log.refusal = std::move(target.refusal);
        return log;
    }
    std::string again = "/proc/self/fd/" + std::to_string(resolved);
    log.fd = open(again.c_str(), append_flags);
    if (log.fd < 0) {
        bool unread = errno == ENXIO && target.kind == log_kind::pipe;
        log.refusal = unread ? "a pipe or FIFO that no process reads" : std::strerror(errno);
        return log;
    }
    struct stat opened;
    if (fstat(log.fd, &opened) != 0 || !same_file(info, opened)) {
        close(log.fd);
        log.fd = -1;
        log.refusal = "changed while cf opened it";
        return log;
    }
    log.kind = target.kind;
    return log;
}

// A new file `name` in the folder open as `folder`: the folder is judged
// first, so that nothing is made on a drive's file system, then the file cf
// made, by its descriptor.  None when another process made the name first.
std::optional<opened_log> make_new(int folder, const std::string &name, const std::vector<drive_facts> &drives)
{
    opened_log log;
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        log.refusal = dangling_link;
        return log;
    }
    if (fstat(folder, &info) != 0) {
        log.refusal = std::strerror(errno);
        return log;
    }
    std::string folder_name = name_of_descriptor(folder);
    std::string full = (folder_name == "/" ? "" : folder_name) + "/" + name;
    if (problem refused = examine_new(full, info, mount_id_of(folder), drives)) {
        log.refusal = std::move(refused);
        return log;
    }
    log.fd = openat(folder, name.c_str(), append_flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (log.fd < 0 && errno == EEXIST)
        return std::nullopt;
    if (log.fd < 0) {
        log.refusal = std::strerror(errno);
        return log;
    }
    problem refused = made_file_meets_drives(log.fd, drives);
    if (refused) {
        remove_made_file(folder, name, log.fd);
        close(log.fd);
        log.fd = -1;
        log.refusal = std::move(refused);
    }
    return log;
}

} // namespace

log_target examine_log_path(const std::string &path, const std::optional<std::string> (&drive_paths)[drive_letters])
{
    std::vector<drive_facts> drives = facts_of(drive_paths);
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        log_target target = examine_existing(info, full_name(path), mount_id_of(path.c_str()), drives);
        if (!target.refusal && target.kind == log_kind::file &&
            faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            target.refusal = std::strerror(errno);
        return target;
    }
    log_target target;
    std::string folder = parent_of(path);
    if (errno != ENOENT)
        target.refusal = std::strerror(errno);
    else if (lstat(path.c_str(), &info) == 0)
        target.refusal = dangling_link;
    else if (path.back() == '/')
        target.refusal = std::strerror(EISDIR);
    else if (stat(folder.c_str(), &info) != 0 || faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        target.refusal = std::strerror(errno);
    else if (!S_ISDIR(info.st_mode))
        target.refusal = std::strerror(ENOTDIR);
    else
        target.refusal = examine_new(full_name(path), info, mount_id_of(folder.c_str()), drives);
    return target;
}

opened_log open_log_target(const std::string &path, const std::optional<std::string> (&drive_paths)[drive_letters])
{
    std::vector<drive_facts> drives = facts_of(drive_paths);
    opened_log log;
    if (path.empty() || path.back() == '/') {
        log.refusal = std::strerror(EISDIR);
        return log;
    }
    // The folder is held from here on: what is judged in it is what is made there.
    int folder = open(parent_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        log.refusal = std::strerror(errno);
        return log;
    }
    std::string name = base_of(path);
    // Twice at most: another cf may make the file between the look and the
    // making (two runs started on one log), and then it is opened as it is.
    for (int look = 0; look < 2; ++look) {
        int resolved = openat(folder, name.c_str(), O_PATH | O_CLOEXEC);
        if (resolved >= 0) {
            log = open_existing(resolved, drives);
            close(resolved);
        } else if (errno != ENOENT) {
            log.refusal = std::strerror(errno);
        } else if (std::optional<opened_log> made = make_new(folder, name, drives)) {
            log = std::move(*made);
        } else {
            log.refusal = std::strerror(EEXIST);
            continue;
        }
        break;
    }
    close(folder);
    if (log.fd >= 0 && log.kind == log_kind::file)
        log.writes = writes_into(log.fd);
    return log;
}

} // namespace linux_layer
