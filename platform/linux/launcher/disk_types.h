// The two disk types of a run, as the launcher is told them.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>

namespace linux_layer {

// Reads "SIDE0,SIDE1": two sizes in sectors from 1 to 65535, the first the
// smaller; none for anything else.
std::optional<disk_types> parse_disk_types(const std::string &text);

} // namespace linux_layer
