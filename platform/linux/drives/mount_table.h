// The mounts of cf's own namespace, from /proc/self/mountinfo: where a file
// system's bytes come from when its device number names no disk (btrfs,
// overlay and tmpfs number theirs from the anonymous major 0).
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace linux_layer {

struct mount_entry {
    int id = 0;
    dev_t device = 0;    // as the table tells it
    std::string root;    // the folder of the file system that is mounted: "/" but for a bind mount
    std::string point;   // where it is mounted, in cf's namespace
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

// The folders whose files an overlay shows, as its options name them: the
// upper one first, where there is one, then every lower one.  Each is
// decoded twice, from the table's octal escapes and from the overlay's own
// backslashes ("a\,b" for a folder "a,b").
std::vector<std::string> overlay_layers(const std::string &options);

// The full name of the file that the descriptor `fd` is open on, as the
// kernel tells it; "" where it cannot.
std::string name_of_descriptor(int fd);

} // namespace linux_layer
