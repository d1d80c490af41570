// The mounts of cf's own namespace, from /proc/self/mountinfo: where a file
// system's bytes come from when its device number names no disk (btrfs,
// overlay and tmpfs number theirs from the anonymous major 0).
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace linux_layer {

struct mount_entry {
    int id = 0;
    dev_t device = 0;    // as the table tells it
    std::string type;    // "btrfs", "overlay", "tmpfs", ...
    std::string source;  // "/dev/loop3", "tmpfs", ...
    std::string options; // the file system's own: "rw,lowerdir=...,upperdir=..."
};

// The mount `mount_id`; where that is 0 (not known), the first whose device is `device`.
std::optional<mount_entry> find_mount(int mount_id, dev_t device);

// The mount id of the file at `path` (statx), or 0 where the kernel does not tell it.
int mount_id_of(const char *path);

// The same for an open descriptor.
int mount_id_of(int fd);

// The value of `name` in a mount's option list ("upperdir" in "rw,upperdir=/u"), or "".
std::string mount_option(const std::string &options, const std::string &name);

} // namespace linux_layer
