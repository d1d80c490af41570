// cf --report LOG: the text of one whole-disk scan of the log, beside its
// reads: the drive and medium, the range and passes, how it stopped, the
// sectors by verdict, the failing and soft sectors worst first, a line a pass.
#pragma once

#include "review/scan_run.h"

#include <string>

namespace linux_layer {

// Scan `number` of the log, from its blank line on.
std::string scan_run_report(const scan_run &scan, std::size_t number);

// The passes that reached `sector`, as the scan's latest line tells them.
std::uint64_t passes_reaching(const scan_run &scan, std::uint64_t sector);

} // namespace linux_layer
