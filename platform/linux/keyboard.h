// How a key is shown when it is echoed.
#pragma once

#include <cstddef>

namespace linux_layer {

// The visible form of a key: printable ASCII as it is, control bytes as ^X,
// bytes above 127 as M- and their low form, so that an echo never starts an
// escape sequence on the terminal.  Writes at most 4 bytes; returns how many.
std::size_t visible_key(unsigned char key, char *out);

} // namespace linux_layer
