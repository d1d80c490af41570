// What the reads of a whole-disk scan learn and give: the medium, and a
// verdict for each sector read.
#pragma once

#include "drives/geometry.h"
#include "drives/sector_verdicts.h"
#include "text/problem.h"

#include <cstdint>
#include <string>

namespace linux_layer {

// What a scan learns of its medium when it opens the drive.
struct scan_medium {
    std::uint64_t sectors = 0;      // 512-byte sectors on the medium
    geometry shape;                 // known() where the medium has tracks
    unsigned block_bytes = dos::sector_bytes; // a read covers whole device blocks, aligned to them
    std::string serial;             // the disk's serial or WWN where sysfs gives one; empty else
};

// The drive opened for a scan, and what it is; or why not: a drive that is
// not ready (no disk, no device) is told apart from other refusals.
struct scan_opening {
    scan_medium medium;
    problem trouble;
    bool not_ready = false;
};

// Where a scan read puts what it found: one verdict and one code a sector
// of the read, room for `count` of each, owned by the caller, so that a
// read allocates nothing.
struct scan_verdicts {
    sector_verdict *verdict;
    std::uint16_t *code; // of a failed sector, as absolute_read gives it
};

enum class scan_read_end {
    judged,         // every sector of the read has its verdict
    not_ready,      // the drive is not ready (no disk, the device gone): no sector judged
    medium_changed, // the disk was changed, or the path names another medium: no sector judged
    own_failure,    // cf's own fault (no memory, no descriptor): no sector judged
};

struct scan_read_result {
    scan_read_end end = scan_read_end::judged;
    int own_errno = 0; // with own_failure
};

} // namespace linux_layer
