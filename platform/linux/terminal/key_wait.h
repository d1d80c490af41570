// A wait that a key cuts short.
#pragma once

#include <chrono>

namespace linux_layer {

// Returns once a key waits (keyboard.h's key_ready) or after `limit`,
// whichever comes first.  Input that gives no key (its end, a file that
// is not read) waits the whole time.
void wait_for_key(std::chrono::milliseconds limit);

} // namespace linux_layer
