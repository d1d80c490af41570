// Whether the limit of open files leaves cf room for every descriptor it
// will hold, checked before anything is set up.
#pragma once

#include "launcher/options.h"

#include <string>

namespace linux_layer {

// The descriptors cf may hold at once beside the standard streams (which
// are the terminal): a read descriptor and a floppy control descriptor for
// each drive that is not simulated, the log, and one more while a drive is
// opened again (its path is looked at first).
int descriptors_needed(const launch_options &options);

// Empty when that many descriptors can be opened now; else why not.
std::string check_descriptor_room(const launch_options &options);

} // namespace linux_layer
