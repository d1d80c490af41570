// The two disk types of a run, as the launcher is told them.
#pragma once

#include "platform/platform.h"

#include <string>

namespace linux_layer {

// Reads "SIDE0,SIDE1": two sizes in sectors from 1 to 65535, the first the
// smaller.  Returns false, leaving `types` alone, for anything else.
bool parse_disk_types(const std::string &text, disk_types &types);

} // namespace linux_layer
