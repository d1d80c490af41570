#include "review/replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace linux_layer {

namespace {

bool write_all(int fd, const std::string &content)
{
    const char *bytes = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = write(fd, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The mode a new file gets from open(2): 0666 less the umask.
mode_t new_file_mode()
{
    mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::string replace_file(const std::string &path, const std::string &content, const std::string &keep)
{
    struct stat target, kept;
    if (lstat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode))
            return "a directory";
        if (!S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode))
            return "not a regular file; cf replaces only a regular file";
        if (stat(path.c_str(), &target) == 0 && stat(keep.c_str(), &kept) == 0 && target.st_dev == kept.st_dev &&
            target.st_ino == kept.st_ino)
            return "the log itself";
    }
    std::string::size_type slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name = directory + "." + base + ".XXXXXX";
    std::vector<char> temporary(name.begin(), name.end());
    temporary.push_back('\0');
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    bool written = write_all(fd, content) && fchmod(fd, new_file_mode()) == 0 && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.data(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.data());
        return std::strerror(error);
    }
    return {};
}

} // namespace linux_layer
