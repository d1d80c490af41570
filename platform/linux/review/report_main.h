// cf --report LOG [LOG…] [--svg FILE|-] [--json]: reads run logs and prints
// what happened in each continuous read of each, and with --svg also draws
// them, a section a log.  Opens each LOG read-only; writes nothing but the
// picture.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace linux_layer {

struct report_request {
    std::vector<std::string> logs;
    std::string svg;   // empty: no picture; "-": the picture on `out`, in place of the text
    bool json = false; // the report as one JSON document on `out`, in place of the text
};

// Each log reported, or refused in one line on `err` naming it, in turn.
// The exit status: 0, or 2 when a log could not be read or the picture or
// the report not written.
int run_report(const report_request &request, std::FILE *out, std::FILE *err);

// The same on standard output and standard error.
int run_report(const report_request &request);

} // namespace linux_layer
