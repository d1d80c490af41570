// What a scan found, for standard error at its end: the range and passes,
// the sectors by verdict, the worst tracks or regions, and the --read that
// loops on the worst track; and the exit status, --read's verdict bits over
// the whole map.
#pragma once

#include "reports/scan_map.h"

#include <cstdint>
#include <string>
#include <vector>

namespace linux_layer {

// The sectors of a map by their verdict over every pass so far.
struct scan_totals {
    std::uint64_t read = 0;   // read on every pass that reached them, none soft, none failed
    std::uint64_t soft = 0;   // read after retries on some pass, never failed
    std::uint64_t failed = 0; // failed on some pass
    std::uint64_t unread = 0; // not reached yet
};
scan_totals totals_of(const scan_map &map);

// The summary's lines, each within 80 columns.  `letter` and `path` name
// the drive for the --read that loops on the worst track.
std::string scan_summary(const scan_map &map, char letter, const std::string &path);

// The verdict bits of --read over the map: +1 a sector failed, +8 one
// needed retries; +16 with `no_read` (a key came before the first read).
int scan_exit_status(const scan_map &map, bool no_read);

} // namespace linux_layer
