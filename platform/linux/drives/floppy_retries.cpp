// --retries on the floppy controller: the driver's own limit changed for the
// run and put back on every way out, or the raw path's tries.
#include "drives/device_calls.h"
#include "drives/floppy.h"
#include "drives/floppy_unit.h"
#include "exits/exit_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace linux_layer {

problem set_retries(int unit, int tries)
{
    floppy_unit &u = floppy_units[unit];
    u.tries = tries;
    if (u.raw || u.retries_set)
        return {}; // the raw path makes its tries itself; the driver's setting is changed once a drive
    floppy_max_errors before{};
    if (device.ioctl(u.control, FDGETMAXERRS, &before) != 0)
        return std::strerror(errno);
    // The driver gives up once its error count exceeds abort: abort + 1 tries.
    floppy_max_errors wanted = before;
    wanted.abort = static_cast<unsigned>(tries - 1);
    wanted.read_track = std::min(wanted.read_track, wanted.abort);
    if (device.ioctl(u.control, FDSETMAXERRS, &wanted) != 0)
        return std::strerror(errno);
    u.before = before;
    u.retries_set = true;
    static bool registered = false;
    if (!registered) {
        registered = true;
        on_every_exit(restore_retries, exit_phase::driver);
    }
    return {};
}

void restore_retries()
{
    for (floppy_unit &u : floppy_units) {
        if (!u.used || !u.retries_set || u.restored)
            continue;
        u.restored = true;
        // The setting is the drive's, whichever of its nodes it goes through.
        int fd = u.control;
        u.restore_error = 0;
        for (std::size_t i = 0; fd < 0 && i < u.nodes.size(); ++i) {
            fd = open_for_ioctls(u.nodes[i]);
            if (fd < 0)
                u.restore_error = errno;
        }
        if (fd < 0)
            continue;
        u.restore_error = device.ioctl(fd, FDSETMAXERRS, &u.before) == 0 ? 0 : errno;
        if (fd != u.control)
            device.close(fd);
    }
}

std::optional<unrestored_retries> retries_not_restored()
{
    for (const floppy_unit &u : floppy_units)
        if (u.used && u.retries_set && u.restored && u.restore_error != 0)
            return unrestored_retries{u.path.c_str(), u.restore_error};
    return std::nullopt;
}

} // namespace linux_layer
