// Whether the limit of open files leaves cf room for every descriptor it
// will hold, checked before anything is set up.
#pragma once

#include "launcher/options.h"
#include "text/problem.h"

namespace linux_layer {

// None when cf can open every descriptor it may hold at once beside the
// standard streams (which are the terminal): a read descriptor and a floppy
// control descriptor for each drive that is not simulated, the log, and one
// to spare for a short look at a drive (its path, its geometry).
[[nodiscard]] problem check_descriptor_room(const launch_options &options);

} // namespace linux_layer
