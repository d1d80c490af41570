/*
 * Carries writes through to the last byte and derives a new file's permission bits.
 */
#include "reports/file_writes.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

bool write_whole(int fd, const char *bytes, std::size_t left)
{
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

mode_t new_file_mode()
{
    // The mask can be read only by setting it, so the second call restores it.
    mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace linux_layer
