// What the program's own range rules will make of --read, told in words for
// a run whose screen nobody sees.
#pragma once

#include "launcher/options.h"
#include "platform/platform.h"

#include <string>

namespace linux_layer {

// One line, "--read B:100+200: 200 sectors is more than 100; reading 100",
// when the menu's rules (the first sector at most the side's last, at most
// 100 sectors, the run ending on the last) will change what --read asked
// for on disks of `types`; "" when they read it as asked.
std::string read_clipping_note(const read_request &request, disk_types types);

} // namespace linux_layer
