/*
 * Keeps a scan's map in one regular file, through a folder descriptor and two file names that
 * prepare() sets for the later read() and save() calls. prepare() comes first: it splits the path,
 * opens the folder and refuses a target that meets a drive under test. read() then fetches the
 * whole text, and save() formats a map through a static buffer into a temporary file that replaces
 * the map by rename. Working from the descriptor ties reads and saves to the folder that was
 * judged, even if its path later leads elsewhere.
 */
#include "scan/map_file.h"

#include "drives/mount_table.h"
#include "reports/file_writes.h"
#include "text/report_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

namespace {

// A map holds a line of some 40 bytes per region; no scan makes one near this.
constexpr off_t largest_map = off_t{1} << 30;


// The save's buffer: static, as a signal handler may save.
char save_buffer[64 * 1024];

} // namespace

map_file::~map_file()
{
    // Still -1 where prepare() was never called or could not open the folder.
    if (folder_ >= 0)
        close(folder_);
}

problem map_file::prepare(const std::string &path, const std::vector<drive_path> &drive_paths)
{
    path_ = path;
    if (path.empty() || path.back() == '/')
        return std::strerror(EISDIR);
    std::string::size_type slash = path.rfind('/');
    // "maps/a.map" splits into "maps" and "a.map", "/a.map" into "/" and "a.map", and a bare
    // "a.map" lies in ".".
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The process id keeps two running processes from using the same temporary file in one folder.
    std::string temporary = "." + base + "." + std::to_string(getpid()) + ".new";
    // The temporary name holds the base name and more, so this one check covers both arrays, with
    // the closing null byte.
    if (temporary.size() >= sizeof temporary_)
        return std::strerror(ENAMETOOLONG);
    std::memcpy(base_, base.c_str(), base.size() + 1);
    std::memcpy(temporary_, temporary.c_str(), temporary.size() + 1);
    // O_PATH is enough for the *at calls and fstat, and asks no read permission on the folder.
    folder_ = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return std::strerror(errno);

    std::vector<drive_facts> drives = facts_of(drive_paths);
    struct stat info;
    // Links are not followed: a symbolic link is seen as itself and refused below as not a regular
    // file.
    if (fstatat(folder_, base_, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(info.st_mode))
            return "a directory";
        if (!S_ISREG(info.st_mode))
            return "not a regular file; cf keeps its map only in a regular file";
        int fd = openat(folder_, base_, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return std::strerror(errno);
        problem refused = file_meets_drives(name_of_descriptor(fd), info, mount_id_of(fd), drives);
        close(fd);
        if (refused)
            return refused;
    } else if (errno != ENOENT) {
        // ENOENT passes, as a first scan has no map yet; with any other error the target cannot be
        // judged, so it is refused.
        return std::strerror(errno);
    }
    if (problem refused = names_a_drive(full_name(path), drives))
        return refused;
    // From here `info` describes the folder, no longer the map.
    if (fstat(folder_, &info) != 0)
        return std::strerror(errno);
    if (problem refused = folder_meets_drives(info, mount_id_of(folder_), drives))
        return refused;
    // A trial of the temporary file, judged by its descriptor as the log is.
    unlinkat(folder_, temporary_, 0);
    // O_EXCL together with the unlink before it means the descriptor is that of a file made here,
    // never of one already there.
    int fd = openat(folder_, temporary_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::strerror(errno);
    problem refused = made_file_meets_drives(fd, drives);
    remove_made_file(folder_, temporary_, fd);
    close(fd);
    return refused;
}

map_file_contents map_file::read() const
{
    map_file_contents contents;
    // O_NONBLOCK keeps the open from hanging on a FIFO put in the map's place; the S_ISREG check
    // then turns it away.
    int fd = openat(folder_, base_, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing map is no trouble: `exists` stays false and `trouble` empty. A failed open
        // also leaves `exists` false, so callers must look at both.
        if (errno != ENOENT)
            contents.trouble = std::strerror(errno);
        return contents;
    }
    contents.exists = true;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > largest_map) {
        contents.trouble = fstat(fd, &info) != 0 ? std::strerror(errno)
                           : !S_ISREG(info.st_mode) ? "not a regular file"
                                                    : "too large for a cf map";
        close(fd);
        return contents;
    }
    contents.text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < contents.text.size()) {
        ssize_t n = ::read(fd, contents.text.data() + got, contents.text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            contents.trouble = std::strerror(errno);
            break;
        }
        // The file became shorter than fstat told; the text is cut below to what was read.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    contents.text.resize(got);
    close(fd);
    return contents;
}

int map_file::save(const scan_map &map) const
{
    if (folder_ < 0)
        return EBADF;
    // A signal handler may run this between a failed call and the interrupted code's look at
    // errno, so every way out past this line puts the old value back.
    int saved_errno = errno;
    // A temporary file left by a save that was cut short would make the O_EXCL open fail.
    unlinkat(folder_, temporary_, 0);
    int fd = openat(folder_, temporary_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        int error = errno;
        errno = saved_errno;
        return error;
    }
    report_text text(save_buffer, sizeof save_buffer);
    format_map_header(map, text);
    // A line that found no room would leave a cut map: none is saved instead.
    bool written = !text.overflowed();
    constexpr std::size_t longest_line = 160;
    for (const scan_extent &extent : map.extents) {
        if (!written)
            break;
        // Flushes while a whole line still fits: with 65536 bytes of buffer, a line is added at up
        // to 65376 bytes held, and past that the buffer is written out first.
        if (text.size() + longest_line > sizeof save_buffer) {
            written = write_whole(fd, text.data(), text.size());
            text.clear();
            if (!written)
                break;
        }
        format_extent(extent, text);
        written = !text.overflowed();
    }
    int error = 0;
    // A full buffer sets no errno, so this case needs a code of its own.
    if (!written && text.overflowed())
        error = EFBIG;
    else if (!(written && write_whole(fd, text.data(), text.size()) && fchmod(fd, new_file_mode()) == 0 &&
               fsync(fd) == 0))
        error = errno;
    close(fd);
    // The rename comes after fsync, so the map's name moves from the old complete file to a new
    // one whose contents are already on the disk.
    if (error == 0 && renameat(folder_, temporary_, folder_, base_) != 0)
        error = errno;
    if (error != 0)
        unlinkat(folder_, temporary_, 0);
    errno = saved_errno;
    return error;
}

} // namespace linux_layer
