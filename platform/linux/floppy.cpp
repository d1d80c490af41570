#include "floppy.h"

#include "device_calls.h"
#include "exit_paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fd.h>
#include <linux/major.h>
#include <sys/sysmacros.h>

namespace linux_layer {

namespace {

struct changed_drive {
    int fd;                   // held open for the restore: opening may not be possible then
    floppy_max_errors before; // what the driver had
};

constexpr int max_changed = 26;
changed_drive changed[max_changed];
int changed_count = 0;

// Open for ioctls only: the driver takes settings only from such a
// descriptor or a writable one, and this one can neither read nor write data.
constexpr int ioctl_only = 3;

} // namespace

bool is_floppy(const struct stat &info) { return S_ISBLK(info.st_mode) && major(info.st_rdev) == FLOPPY_MAJOR; }

void flush_track_buffer(int fd) { device.ioctl(fd, FDFLUSH, nullptr); }

std::string set_retries(const std::string &path, int tries)
{
    int fd = device.open(path.c_str(), ioctl_only | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {}; // absent: no floppy drive to set
    struct stat info;
    if (device.fstat(fd, &info) != 0 || !is_floppy(info) || changed_count == max_changed) {
        device.close(fd);
        return {};
    }
    floppy_max_errors before{};
    if (device.ioctl(fd, FDGETMAXERRS, &before) != 0) {
        std::string why = std::strerror(errno);
        device.close(fd);
        return why;
    }
    floppy_max_errors wanted = before;
    wanted.abort = static_cast<unsigned>(tries);
    wanted.read_track = wanted.read_track < wanted.abort ? wanted.read_track : wanted.abort;
    if (device.ioctl(fd, FDSETMAXERRS, &wanted) != 0) {
        std::string why = std::strerror(errno);
        device.close(fd);
        return why;
    }
    if (changed_count == 0)
        on_every_exit(restore_retries, exit_phase::driver);
    changed[changed_count++] = {fd, before};
    return {};
}

void restore_retries()
{
    for (int i = 0; i < changed_count; ++i)
        device.ioctl(changed[i].fd, FDSETMAXERRS, &changed[i].before);
}

} // namespace linux_layer
