// --per-sector on the read paths that cannot judge a run in one read: after
// a pass that failed with a medium error the run is read on, so that every
// sector of it gets a verdict, at most the run's own sectors once more.
#pragma once

#include "drives/pass_result.h"
#include "drives/sector_verdicts.h"

#include <cstdint>

namespace linux_layer {

// One read of `count` sectors from `first` into `into`, on the drive the walk is for.
struct run_reader {
    pass_result (*read)(void *context, std::uint32_t first, std::uint16_t count, char *into);
    void *context;
    // An image file or a loop device has no disk to change, and the floppy
    // driver's EIO after a change line that shows no change is the disk's:
    // such a Read fault is the medium's refusal, and the walk reads on.
    bool read_fault_is_medium = false;
};

// Judges the run `first`..`first + count - 1` after its whole read `failed`.
// A read takes `unit` sectors at the least (a device block: 8 on a 4 KiB
// device), each unit aligned to the medium, and a unit reads whole or not at
// all.  Where that read named its first failing sector, the sectors before
// its unit read, the unit failed whole, and the rest of the run is read
// again in one read from the unit after it, on after each further failure
// the same way.  Otherwise the run is read on unit by unit.  Ends at the
// first failure that is no medium error (a Read fault is one where the
// reader says so).  `buffer` holds the whole run.
void read_on(const run_reader &reader, std::uint16_t first, std::uint16_t count, std::uint16_t unit,
             const pass_result &failed, char *buffer, sector_verdicts &each);

} // namespace linux_layer
