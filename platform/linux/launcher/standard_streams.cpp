#include "launcher/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace linux_layer {

problem open_missing_standard_streams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Every lower descriptor is open by now, so open takes this one.
        int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                close(opened);
            return "/dev/null cannot be opened for the closed standard streams";
        }
    }
    return {};
}

} // namespace linux_layer
