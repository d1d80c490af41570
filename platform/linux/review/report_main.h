// cf --report LOG [--svg FILE]: reads a run log and prints what happened in
// each continuous read, and with --svg also draws it.  Opens LOG read-only;
// writes nothing but the picture.
#pragma once

#include <cstdio>
#include <string>

namespace linux_layer {

// The exit status: 0, or 2 when the log cannot be read or the picture not
// written (one line on `err`, and nothing written).
int run_report(const std::string &log, const std::string *svg, std::FILE *out, std::FILE *err);

// The same on standard output and standard error.
int run_report(const std::string &log, const std::string *svg);

} // namespace linux_layer
