// The scan's state: the map it keeps and saves, and every sector's counts
// in it as extents, runs of sectors with equal counts.  Memory grows with
// the regions that differ, not with the size of the disk.
#pragma once

#include "drives/scan_types.h"
#include "drives/sector_verdicts.h"
#include "reports/scan_map.h"
#include "scan/scan_view.h"

#include <cstdint>

namespace linux_layer {

class scan_state {
public:
    // A scan not begun: the whole range unread.
    scan_state(std::uint64_t first, std::uint64_t count, const scan_identity &medium);
    // A scan resumed from its map.
    explicit scan_state(scan_map map) : map_(std::move(map)) {}

    // The outcome `how` (code `code` when failed) of sectors [first, first + count)
    // of the range, in one pass.  Allocates only when a new extent appears.
    void record(std::uint64_t first, std::uint64_t count, sector_verdict how, std::uint16_t code);

    // The worst mark of sectors [from, from + n).
    cell_mark worst(std::uint64_t from, std::uint64_t n) const;

    scan_map &map() { return map_; }
    const scan_map &map() const { return map_; }

private:
    // The index of the extent that holds `sector`.
    std::size_t extent_at(std::uint64_t sector) const;
    // Makes `sector` the start of an extent; its index.
    std::size_t split_at(std::uint64_t sector);

    scan_map map_;
};

// The counts of an extent after one more pass with the outcome `how`.
scan_extent counted(scan_extent extent, sector_verdict how, std::uint16_t code);

// The mark of one extent's sectors.
cell_mark mark_of(const scan_extent &extent);

// Counts the verdicts of one read of `count` sectors from `first` into the
// state, a run of equal ones at a time.
void count_read(scan_state &state, std::uint64_t first, std::uint32_t count, const scan_verdicts &into);

} // namespace linux_layer
