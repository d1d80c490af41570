// What cf --help and cf --version print.
#pragma once

namespace linux_layer {

extern const char usage_text[];
extern const char version_text[];

} // namespace linux_layer
