// What cf --help and cf --version print.
#pragma once

namespace linux_layer {

extern const char usage_text[];
extern const char version_text[];
extern const char version_number[]; // "1.2", as the log names it

} // namespace linux_layer
