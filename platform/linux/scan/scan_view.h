// What the scan's screen shows, handed from the scan to its painting: the
// map of the medium as cells, and the figures below it.
#pragma once

#include "drives/geometry.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace linux_layer {

// A cell's mark: the worst of its sectors so far.
enum class cell_mark : char {
    unread = ' ',
    first_try = '.',     // read at the first try on every pass
    tries_unknown = '-', // read, tries unknown
    soft = 's',          // read after retries on some pass
    some_failed = 'x',   // failed on some passes
    all_failed = 'X',    // failed on every pass that read it
};

struct scan_view {
    std::uint64_t first = 0, count = 0; // the range scanned
    geometry shape;                     // known() where the medium has tracks
    // The worst mark of the sectors [from, from + n) of the range; numbered
    // as on the medium, as `position` is, not from `first`.
    cell_mark (*worst)(const void *state, std::uint64_t from, std::uint64_t n) = nullptr;
    const void *state = nullptr;
    std::uint64_t position = 0;         // the sector being read
    std::uint64_t pass = 1;             // 1-based
    std::uint64_t passes = 0;           // 0: no pass limit (--for alone)
    std::optional<std::chrono::seconds> time_left_of_limit; // with --for
    std::chrono::seconds elapsed{};
    std::optional<std::chrono::seconds> estimated_left; // none until it can be told
    double sectors_per_second = 0;
    std::uint64_t failed_sectors = 0, soft_sectors = 0;
    std::optional<place> worst_track;   // none until a sector failed
    bool not_ready = false;             // the scan waits for the drive
};

} // namespace linux_layer
