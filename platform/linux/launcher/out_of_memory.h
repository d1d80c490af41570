// No memory for what cf needs (a string, a table, the log's writer): one
// line, "cf: out of memory", and exit status 3, with whatever cf changed put
// back first.  Never an uncaught exception: near the limit even the
// exception could not be made, and the C++ runtime would end cf with a line
// of its own.
#pragma once

namespace linux_layer {

// Call first in main: from then on an allocation that fails ends cf here.
void end_on_out_of_memory();

[[noreturn]] void out_of_memory();

} // namespace linux_layer
