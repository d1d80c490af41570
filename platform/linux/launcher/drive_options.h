// The drives' part of the launcher's options, and the line the launcher
// owes the user when the floppy driver keeps this run's retries.
#pragma once

#include "drives/drive_setup.h"
#include "launcher/options.h"
#include "text/problem.h"

namespace linux_layer {

drive_settings drive_settings_of(const launch_options &options);

// set_up_floppy_drives for the options.  Where --retries took effect, a
// setting the driver would not take back is said on standard error on the
// way out, after the summary.
[[nodiscard]] problem set_up_floppy_drives_for(const launch_options &options);

} // namespace linux_layer
