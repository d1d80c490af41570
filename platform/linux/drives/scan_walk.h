// The scan's reads after a failure: the run is read again in halves, each
// half that reads judging all its sectors, down to the device's own blocks,
// so that every sector of a long run gets its verdict without reading the
// good ones one by one.
#pragma once

#include "drives/scan_types.h"

#include <cstdint>

namespace linux_layer {

// What one read of a group of sectors did.
struct group_read {
    bool failed = false;
    std::uint16_t code = 0; // of a failed read, as absolute_read gives it
    int tries = -1;         // tries the read needed (1: no retry); -1 unknown
    // A read that ended for no fault of the medium: the walk stops there.
    scan_read_end end = scan_read_end::judged;
    int own_errno = 0; // with own_failure
    // Of a failed read: the sectors from its first that came in whole, and
    // whether the sector after them is the one that failed (a SCSI sense,
    // a floppy controller's reply, a read cut short at the medium's end).
    std::uint64_t read_before = 0;
    bool failing_named = false;
};

// One read of `count` sectors from `first` into `into`, on the drive the walk is for.
struct group_reader {
    group_read (*read)(void *context, std::uint64_t first, std::uint32_t count, char *into);
    void *context;
};

// Judges `count` sectors from `first` after their whole read `failed`: a
// read takes `unit` sectors at the least (a device block), aligned to the
// medium, and a unit reads whole or not at all.  The sectors a failed read
// names as read before its failure are read; a failing unit it names fails
// whole, and the rest is read again in one read; else the failed group is
// read again in two halves.  Ends at the first failure that is not the
// medium's (not ready, a change, cf's own), with that end.  `buffer` holds
// the whole run.  Allocates nothing.
scan_read_result read_on_in_halves(const group_reader &reader, std::uint64_t first, std::uint32_t count,
                                   std::uint32_t unit, const group_read &failed, char *buffer, scan_verdicts into);

// The whole read of the run, and the walk where it failed.
scan_read_result judge_run(const group_reader &reader, std::uint64_t first, std::uint32_t count, std::uint32_t unit,
                           char *buffer, scan_verdicts into);

// Sectors `from` to `to` of the run read as `how`, or failed with `code`.
void judge_read(scan_verdicts into, std::uint64_t from, std::uint64_t to, sector_verdict how);
void judge_failed(scan_verdicts into, std::uint64_t from, std::uint64_t to, std::uint16_t code);

} // namespace linux_layer
