// cf --scan: the whole medium of one drive, or a range of it, read pass
// after pass, its map kept and resumed, its summary and verdict.
#pragma once

#include "reports/report_settings.h"
#include "reports/track_list.h"
#include "terminal/terminal_modes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace linux_layer {

struct scan_request {
    char letter = 0; // the drive; 0: no --scan
    std::optional<std::uint64_t> first, count; // the range; none: from 0, to the medium's end
    std::optional<std::uint64_t> passes;       // --passes
    std::chrono::nanoseconds duration{};       // --for; 0: none
    std::string map_path;                      // --map; empty: none
    std::optional<track_list> tracks;          // --tracks (with --head): the cylinders read in turn
};

// Scans the drive table's drive for `request`: the exit status, after
// everything the run changed is put back and the summary said.  The
// terminal is taken (as `screen`) only once the scan is sure to run, so
// that a refusal is seen on the screen as the user has it.
int run_scan(const scan_request &request, const report_settings &reports, screen_kind screen);

} // namespace linux_layer
