// Sets up the stand-in for the DOS drives from the launcher's options.
#pragma once

#include "launcher/options.h"

#include <string>

namespace linux_layer {

// Checks each path named on the command line before the screen is drawn:
// it must exist, be an image file or a block device, and open for reading
// (a drive without a disk is fine).  Returns the reason when one fails.
std::string check_paths(const launch_options &options);

// Fills the drive table from the options.  A built-in drive that cannot be
// used keeps the reason as its problem, and shows "Drive not ready".
void install_drives(const launch_options &options);

// Attaches every drive on the floppy controller (its ioctl-only descriptor,
// which needs read and write permission on the node) and, with --retries,
// sets its tries for the run; they are put back on every way out.  Returns
// the reason when a drive the user named, or one that --retries sets up,
// cannot be used or the driver refuses.
std::string set_up_floppy_drives(const launch_options &options);

// One line for each drive of the table that cannot be used, each starting
// with "cf: ", for standard error before the screen is drawn; "" when all can.
std::string unusable_drives_note();

} // namespace linux_layer
