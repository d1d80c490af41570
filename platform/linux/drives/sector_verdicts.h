// What one pass found of each sector of its run, where the read path judges
// the run sector by sector (--per-sector): after a medium error the pass
// reads on from the next sector to the end of the run.
#pragma once

#include "platform/shared/dos_codes.h"

#include <cstdint>

namespace linux_layer {

enum class sector_verdict : std::uint8_t {
    unjudged,      // the pass ended before it (no disk, a host failure)
    first_try,     // read at the first try
    soft,          // read, but only after the driver tried again
    tries_unknown, // read; the path cannot tell the tries of one sector
    failed,        // refused, with its DOS code
};

struct sector_verdicts {
    static constexpr std::uint16_t most = dos::longest_run;

    std::uint16_t count = 0; // the sectors of the run
    sector_verdict verdict[most];
    std::uint16_t code[most]; // of a failed sector, as absolute_read gives it

    // A pass of `run` sectors begins: none judged yet.
    void begin(std::uint16_t run);
    // Sectors `from` to `to` (indexes into the run, `to` excluded) read, or failed with `failure`.
    void read(std::uint32_t from, std::uint32_t to, sector_verdict how);
    void failed(std::uint32_t from, std::uint32_t to, std::uint16_t failure);
};

// The verdict of sectors that one read of `sectors` sectors read in `tries`
// tries (-1 unknown): a retry is a soft error of that sector only when the
// read was of one sector.
sector_verdict verdict_of_read(int tries, std::uint32_t sectors);

// Whether the medium itself refused (Data error and CRC, Seek error, Sector
// not found, a missing address mark), so that the next sector may still
// read; not after Drive not ready, a timeout, a host failure or a Read fault
// (the kernel's EIO, which it also gives after a disk change).
bool medium_error(std::uint16_t code);

} // namespace linux_layer
