// Sets up the stand-in for the DOS drives from the launcher's options.
#pragma once

#include "options.h"

#include <string>

namespace linux_layer {

// Checks each path named on the command line before the screen is drawn:
// it must exist, be an image file or a block device, and open for reading
// (a drive without a disk is fine).  Returns the reason when one fails.
std::string check_paths(const launch_options &options);

// Fills the drive table from the options.
void install_drives(const launch_options &options);

// Sets the floppy driver's tries for every floppy drive in the table, for the
// run; they are put back on every way out.  Returns the reason when refused.
std::string set_floppy_retries(const launch_options &options);

} // namespace linux_layer
