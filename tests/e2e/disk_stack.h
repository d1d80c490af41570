// Real disks for the tests of where cf's files may go: loop devices,
// partitions, volumes, file systems, overlays and FUSE mounts, made for one
// test and each undone at its end, the last made first.  Needs root.
#pragma once

#include "e2e_support.h"

#include <string>
#include <vector>

bool supports_file_system(const std::string &type);

bool has_program(const std::string &name);

class disk_stack {
public:
    ~disk_stack();

    std::string file(const std::string &name) const { return dir_.file(name); }

    // A sparse image of `megabytes` at `name`, the disk under test whose
    // bytes are checked; `partitioned`, with two partitions in an MBR.
    std::string image(int megabytes, bool partitioned = false, const std::string &name = "disk.img");

    // The disk under test is now the file `path`.
    void disk_is(const std::string &path) { image_ = path; }

    // The bytes of the disk as the kernel will have written them.
    std::string disk_bytes() const;
    // The same, once the disk's own file systems have stopped writing.
    std::string settled_disk_bytes() const;

    // A writable loop device over `backing`, so that a file system on it can take a log.
    std::string loop(const std::string &backing, bool partitions = false);

    // Whether the partitions of `loop` are there; where the kernel reads no
    // MBR, they are added as the table has them.
    static bool partitions_of(const std::string &loop);

    // A file system of `type` on `device`, mounted on a new folder; "" when it cannot be.
    std::string mounted(const std::string &device, const std::string &type, const std::string &name = "mnt");

    // `source` mounted `how` on the new folder `name`, the command run in
    // the folder `from` (for names relative to it); "" when it cannot be.
    std::string mount(const std::string &source, const std::string &name, const std::string &how,
                      const std::string &from = "/");

    // A device-mapper volume laid straight over all of `device`.
    std::string volume(const std::string &device);

    // A shell command that undoes what the test made, run at the end before
    // what was made before it.
    void undo(const std::string &command) { undo_.push_back(command); }

private:
    scratch_dir dir_;
    std::string image_;
    std::vector<std::string> undo_;
};

// Waits until the file `path` holds something, for at most `seconds`.
bool wait_for_file(const std::string &path, int seconds = 10);

// Has the btrfs mounted at `mount_point` finish what it would otherwise
// write on its own later, so that the disk under it stays as it is.
void settle_btrfs(const std::string &mount_point);
