// What one pass did, as its read path tells it: the readers of every kind of
// medium return it, and the reports count it.
#pragma once

#include "drives/drive_identity.h"
#include "drives/sector_verdicts.h"
#include "platform/platform.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>

namespace linux_layer {

struct pass_result {
    read_outcome outcome;
    int tries = -1;         // tries the pass needed (1: no retry); -1 unknown
    std::optional<std::chrono::microseconds> device_time{}; // the device's own time for the pass; none unknown
    int own_errno = 0;      // the pass failed for cf's own reasons (own_errnos), not the disk's; 0 not
    std::int32_t first_failed_sector = -1; // of a failed pass, where the path tells it without another read; -1 unknown
    sector_verdicts verdicts{}; // each sector's verdict, with --per-sector; none judged (count 0) else
    drive_change drive_lost = drive_change::none; // this pass found the drive no longer what it was: the read ends

    // The verdicts, where the pass judged each sector; else null.
    const sector_verdicts *sectors() const { return verdicts.count ? &verdicts : nullptr; }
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

} // namespace linux_layer
