// Whether a file cf writes (the log, the report's picture) lies apart from
// every drive it reads: not the bytes of a drive, not on a file system that
// lies on one, and never where cf cannot tell.  Judged by what a path or an
// open descriptor is, through disk_reach.
#pragma once

#include "drives/disk_reach.h"
#include "text/problem.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace linux_layer {

// A drive as a run, or the log of one, names it.
struct drive_path {
    char letter = 'A'; // 0: known by its path alone
    std::string path;
};

// What a file cf writes is judged against: each drive that is not simulated.
struct drive_facts {
    char letter = 'A';
    std::string path;
    std::string name;     // the full name, to meet a file that is not there yet
    bool present = false; // an image file or a block device, now
    bool image = false;   // an image file, whose bytes are `reads.files`
    disk_reach reads;
};

std::vector<drive_facts> facts_of(const std::vector<drive_path> &drives);

// The full name that `path` stands for, links resolved, even where the file itself is not there.
std::string full_name(const std::string &path);

// Why a file made at `name` (a full name) would take the place of a drive; none when it would not.
[[nodiscard]] problem names_a_drive(const std::string &name, const std::vector<drive_facts> &drives);

// Why the regular file `info`, whose full name is `name`, on mount
// `mount_id` (0: not known), may not take cf's writes: its bytes are a
// drive's, its file system lies on one, or cf cannot tell.
[[nodiscard]] problem file_meets_drives(const std::string &name, const struct stat &info, int mount_id,
                          const std::vector<drive_facts> &drives);

// The same for a file to be made in the folder `info`, on mount `mount_id`.
[[nodiscard]] problem folder_meets_drives(const struct stat &info, int mount_id, const std::vector<drive_facts> &drives);

// Why the file system under the open descriptor `fd` is not the kind the
// mount table says it is (an overlay or FUSE that the table names otherwise);
// none when they agree.
[[nodiscard]] problem mount_disagrees(int fd, int mount_id);

// Why the file cf has just made and holds open as `fd` may not take its
// writes: judged by its descriptor, as file_meets_drives and
// mount_disagrees judge it; none when it may.
[[nodiscard]] problem made_file_meets_drives(int fd, const std::vector<drive_facts> &drives);

// All that writes into the open regular file `fd` reach: its own bytes and
// its file system's disks.
disk_reach writes_into(int fd);

// Removes the file `name` in the folder `folder` only when it is still the
// file open as `fd`, which cf made: never another one that took its name.
void remove_made_file(int folder, const std::string &name, int fd);

} // namespace linux_layer
