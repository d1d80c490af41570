// A drive whose node does not exist (no floppy drive at /dev/fd1, a USB
// drive not plugged in): its passes take their time, as a drive that is not
// ready takes the BIOS's time-out on DOS, rather than spin a core.
#pragma once

#include <chrono>

namespace linux_layer {

// How long a pass on a missing node takes at least.
constexpr std::chrono::milliseconds absent_node_pause{100};

// Waits up to the time given, or less when a key arrives, so that a key
// still ends the read within the pass.
using key_or_time_wait = void (*)(std::chrono::milliseconds limit);

// The wait the passes on a missing node use; until one is given, a plain
// sleep.  The keyboard lies beside this layer: whoever sets up the run
// hands its wait in.
void wait_on_absent_nodes_with(key_or_time_wait wait);

// Inside a pass that found no node: waits absent_node_pause, or until a key.
void pause_on_absent_node();

} // namespace linux_layer
