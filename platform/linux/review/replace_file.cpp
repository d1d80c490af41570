#include "review/replace_file.h"

#include "clock/clocks.h"
#include "drives/mount_table.h"
#include "reports/file_writes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

namespace {

// A folder held open, so that every step happens in the folder first looked at.
class held_folder {
public:
    explicit held_folder(const std::string &path) : fd_(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~held_folder()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    held_folder(const held_folder &) = delete;
    held_folder &operator=(const held_folder &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// What may stand at `name` in the folder before the picture takes its place.
problem replaceable(int folder, const std::string &name, const std::vector<std::string> &keep,
                    const std::vector<drive_facts> &drives)
{
    struct stat target, kept;
    if (fstatat(folder, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? problem() : problem(std::strerror(errno));
    if (S_ISDIR(target.st_mode))
        return "a directory";
    if (!S_ISREG(target.st_mode))
        return "not a regular file; cf replaces only a regular file";
    for (const std::string &log : keep)
        if (stat(log.c_str(), &kept) == 0 && target.st_dev == kept.st_dev && target.st_ino == kept.st_ino)
            return "the log itself";
    // Renamed over, a drive's image would be gone: it is judged as a file cf writes.
    int fd = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    problem refused = file_meets_drives(name_of_descriptor(fd), target, mount_id_of(fd), drives);
    close(fd);
    return refused;
}

// A temporary file of a name no other takes, made in the folder; -1 with errno.
int make_temporary(int folder, const std::string &base, std::string &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto now = monotonic_clock::now().time_since_epoch().count();
        name = "." + base + "." + std::to_string(getpid()) + "." + std::to_string(now) + "." +
               std::to_string(attempt);
        int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

problem replace_file(const std::string &path, const std::string &content, const std::vector<std::string> &keep,
                     const std::vector<drive_path> &drive_paths)
{
    if (path.empty() || path.back() == '/')
        return std::strerror(EISDIR);
    std::string::size_type slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    held_folder folder(directory);
    if (folder.fd() < 0)
        return std::strerror(errno);
    std::vector<drive_facts> drives = facts_of(drive_paths);
    if (problem refused = replaceable(folder.fd(), base, keep, drives))
        return refused;
    if (problem refused = names_a_drive(full_name(path), drives))
        return refused;
    struct stat info;
    if (fstat(folder.fd(), &info) != 0)
        return std::strerror(errno);
    // Judged before anything is made there.
    if (problem refused = folder_meets_drives(info, mount_id_of(folder.fd()), drives))
        return refused;

    std::string temporary;
    int fd = make_temporary(folder.fd(), base, temporary);
    if (fd < 0)
        return std::strerror(errno);
    problem refused = made_file_meets_drives(fd, drives);
    if (!refused && !(write_whole(fd, content.data(), content.size()) && fchmod(fd, new_file_mode()) == 0 && fsync(fd) == 0))
        refused = std::strerror(errno);
    // What took the picture's name meanwhile is judged again; where nothing did, nothing may.
    if (!refused)
        refused = replaceable(folder.fd(), base, keep, drives);
    bool there = !refused && fstatat(folder.fd(), base.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!refused && renameat2(folder.fd(), temporary.c_str(), folder.fd(), base.c_str(), there ? 0 : RENAME_NOREPLACE) != 0)
        refused = std::strerror(errno);
    if (refused)
        remove_made_file(folder.fd(), temporary, fd);
    close(fd); // its bytes are on the disk already, by fsync
    return refused;
}

} // namespace linux_layer
