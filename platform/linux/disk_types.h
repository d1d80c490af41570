// The two disk types of a run, as the launcher was told them.
#pragma once

#include "platform/platform.h"

#include <string>

namespace linux_layer {

// The original program's types: 1224 and 2391 sectors.
constexpr disk_types classic_disk_types = {1224, 2391};

// Reads "SIDE0,SIDE1": two sizes in sectors from 1 to 65535, the first the
// smaller.  Returns false, leaving `types` alone, for anything else.
bool parse_disk_types(const std::string &text, disk_types &types);

// What get_disk_types answers from now on.
void set_disk_types(disk_types types);

} // namespace linux_layer
