#include "launcher/descriptor_room.h"

#include "drives/drive_table.h"
#include "drives/simulated_drive.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace linux_layer {

namespace {

constexpr int per_drive = 2; // its read descriptor, and the control descriptor of a floppy drive
constexpr int spare = 1;     // for a short look at a drive beside its descriptors: its path, its geometry
constexpr int most_needed = spare + drive_letters * per_drive + 1;

// How many descriptors can still be opened, up to `wanted`: tried for real,
// as the lowest free numbers and the limit decide together.
int free_descriptors(int wanted)
{
    int taken[most_needed];
    int n = 0;
    while (n < wanted && n < most_needed) {
        int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            break;
        taken[n++] = fd;
    }
    for (int i = 0; i < n; ++i)
        close(taken[i]);
    return n;
}

int descriptors_needed(const launch_options &options)
{
    int needed = spare;
    for (const std::optional<std::string> &path : options.paths)
        if (path && !is_simulated(*path))
            needed += per_drive;
    if (!options.reports.log_path.empty())
        ++needed;
    return needed;
}

} // namespace

problem check_descriptor_room(const launch_options &options)
{
    int needed = descriptors_needed(options);
    int room = free_descriptors(needed);
    if (room >= needed)
        return {};
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    std::string allowed = limit.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(limit.rlim_cur);
    return "too few open files allowed (ulimit -n " + allowed + "): cf needs " + std::to_string(needed) +
           " more for its drives and log, and " + std::to_string(room) + " are free";
}

} // namespace linux_layer
