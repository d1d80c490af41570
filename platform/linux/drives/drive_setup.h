// Sets up the stand-in for the DOS drives from the drives' settings for the run.
#pragma once

#include "drives/drive_table.h"
#include "text/problem.h"

#include <optional>
#include <string>

namespace linux_layer {

// What the run asks of the drives, as the launcher read it from its options.
struct drive_settings {
    std::optional<std::string> paths[drive_letters]; // by drive letter; none: no such drive
    bool named[drive_letters] = {};                  // given on the command line, not built in
    char default_letter = 'A';
    int retries = 0;   // tries of the floppy driver for the run; 0 leaves its settings alone
    disk_types types = classic_disk_types; // sizes of the disk types 0 and 1, in sectors
    bool per_sector = false;               // a pass reads on after a medium error
};

// Checks each path named on the command line before the screen is drawn:
// it must exist, be an image file or a block device, and open for reading
// (a drive without a disk is fine).  The problem of the first that fails.
[[nodiscard]] problem check_paths(const drive_settings &settings);

// Fills the drive table from the settings.  A built-in drive that cannot be
// used keeps the reason as why it is unusable, and shows "Drive not ready".
// A problem when a drive cannot be installed at all (a "sim:" map it cannot
// read); the table is then incomplete.
[[nodiscard]] problem install_drives(const drive_settings &settings);

// Attaches every drive on the floppy controller afresh (its ioctl-only
// descriptor, which needs read and write permission on the node; the units
// of an earlier set-up are let go first) and, with --retries, sets its tries
// for the run; they are put back on every way out.  A problem when a drive the user named, or one that --retries sets up, cannot be used or
// the driver refuses.
[[nodiscard]] problem set_up_floppy_drives(const drive_settings &settings);

// One line for each drive of the table that cannot be used, each starting
// with "cf: ", for standard error before the screen is drawn; "" when all can.
std::string unusable_drives_note();

// One line for each drive the menu can select (A: and B:) whose built-in
// node does not exist, each starting with "cf: ": it shows "Drive not
// ready" until the node appears, and the line says which key tests the
// image or device named for the other letter.  Not for A: when B:, the
// drive the menu starts on, was named.  "" when there is none.
std::string absent_drives_note(const drive_settings &settings);

} // namespace linux_layer
