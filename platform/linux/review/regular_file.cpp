/*
 * Feeds a file's bytes to a callback in chunks of at most 64 KiB, with the file's type checked by
 * path and again on the open descriptor.
 */
#include "review/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

problem read_regular_file(const std::string &path, const std::function<bool(std::string_view)> &take)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    // Should the path have become a pipe by now, O_NONBLOCK keeps the open from waiting for a
    // writer.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::strerror(errno);
    // What was opened is looked at again: the path may have changed between.
    problem unread = fstat(fd, &info) != 0 ? problem(std::strerror(errno))
                     : S_ISREG(info.st_mode) ? problem()
                                             : problem("not a regular file");
    char buffer[65536];
    while (!unread) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            unread = std::strerror(errno);
        // At the end of the file, or when `take` stops the reading, `unread` stays empty, which is
        // success.
        if (n <= 0 || !take(std::string_view(buffer, static_cast<std::size_t>(n))))
            break;
    }
    close(fd);
    return unread;
}

} // namespace linux_layer
