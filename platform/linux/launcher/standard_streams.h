// Standard input, output and error as cf needs them before it opens anything.
#pragma once

#include "text/problem.h"

namespace linux_layer {

// Opens each of descriptors 0 to 2 that is closed on /dev/null, so that no
// file cf opens later (a drive, the log) becomes one of them and takes the
// screen, the keys or the summary.  A closed standard input then reads as an
// empty one.  A problem when /dev/null cannot be opened.
[[nodiscard]] problem open_missing_standard_streams();

} // namespace linux_layer
