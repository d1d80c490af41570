// The built-in floppy controller's driver (/dev/fd0, /dev/fd1 and their
// fixed-format nodes): one ioctl-only descriptor per physical drive, and a
// pass as raw READ DATA commands where the kernel offers them, else a plain
// read of the node after its track buffer is flushed (README.md, "The floppy
// controller", tells why).
#pragma once

#include "drives/drive_table.h"
#include "drives/geometry.h"
#include "drives/pass_result.h"
#include "platform/platform.h"
#include "text/problem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace linux_layer {

// A drive on the floppy controller, as attaching one of its nodes found it.
struct floppy_attachment {
    int unit = -1;       // -1: no node of the floppy controller (or its driver is absent), or not usable
    unsigned format = 0; // the node's fixed format (floppy_formats.h); 0 detects it
    problem unusable;    // why a drive that is there cannot be used as cf must; none when it can
};

// Makes the floppy drive at `path` ready for the run, once per physical drive.
floppy_attachment attach_floppy(const std::string &path);

// The same for a letter of the drive table: a drive on the floppy
// controller from now on (floppy_medium) where it attached, and why it is unusable.
void attach_floppy_letter(drive &d);

// How often a read is tried before its error is reported, for the run: the
// driver's own setting on its path, cf's tries on the raw path.  The
// driver's setting is put back exactly once on every way out.
[[nodiscard]] problem set_retries(int unit, int tries);

// One pass of `count` sectors from `first` through the unit of `floppy`, for
// drive `d` (whose read descriptor this uses on the driver's path).
pass_result floppy_read(const floppy_medium &floppy, drive &d, std::uint32_t first, std::uint16_t count,
                        void *buffer);

// The geometry a letter on the floppy controller is read with: what the
// driver says through the unit's control descriptor where that is on the
// letter's node, else the node's fixed format or the format learnt.
geometry floppy_geometry(const drive &d, const floppy_medium &floppy);

// The geometry the driver gives through a descriptor of a floppy node.
geometry floppy_geometry_of_descriptor(int fd);

// Puts back every setting that set_retries changed; a unit whose control
// descriptor the driver refused is reached through any of its nodes.  Safe
// in a signal handler.
void restore_retries();

// A drive whose setting could not be put back: its node, and the errno why.
struct unrestored_retries {
    const char *node;
    int error;
};

// After restore_retries: a drive whose setting did not go back, for a line
// on standard error; none when every setting went back.
std::optional<unrestored_retries> retries_not_restored();

// Closes every unit's descriptor and forgets the units, without restoring
// anything: a set-up of the floppy drives starts afresh.
void forget_floppies();

} // namespace linux_layer
