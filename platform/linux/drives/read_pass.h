// One pass of the absolute read over the drive table: images, block
// devices, floppy and SCSI drives, simulated drives.
#pragma once

#include "drives/sector_verdicts.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdint>

namespace linux_layer {

// What one pass did, as far as its read path can tell.
struct pass_result {
    read_outcome outcome;
    int tries = -1;         // tries the pass needed (1: no retry); -1 unknown
    long long device_us = -1; // the device's own time for the pass; -1 unknown
    int own_errno = 0;      // the pass failed for cf's own reasons (own_errnos), not the disk's; 0 not
    std::int32_t first_failed_sector = -1; // of a failed pass, where the path tells it without another read; -1 unknown
    const sector_verdicts *sectors = nullptr; // each sector's verdict, with --per-sector; else null
};

// The failures that are cf's own, not the disk's: the process or the system
// has run out of descriptors or memory.  Such a pass shows as any failed
// read does; the reports name it as cf's.
constexpr int own_errnos[] = {EMFILE, ENFILE, ENOMEM};
constexpr int own_errno_kinds = sizeof own_errnos / sizeof *own_errnos;

// The place of `error` in own_errnos, or -1 when the failure is not cf's own.
constexpr int own_errno_index(int error)
{
    for (int i = 0; i < own_errno_kinds; ++i)
        if (own_errnos[i] == error)
            return i;
    return -1;
}

// The outcome of a read that failed with `code`, as absolute_read gives it.
inline read_outcome read_failure(std::uint16_t code) { return {true, code}; }

// One read of the whole run, as the drive's path reads it.
pass_result read_run(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer);

// A pass: the read of the whole run, and with --per-sector (drive_table's
// judge_each_sector) a verdict for each sector of it (sector_pass.cpp).
pass_result read_pass(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer);

} // namespace linux_layer
