// Where on the disk a DOS sector lies: cylinder, head and sector, from the
// geometry of the medium where it is known.  Unknown is unknown: no place is
// made up from a size that is no standard floppy format.
#pragma once

#include "platform/shared/dos_codes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace linux_layer {

struct geometry {
    std::uint32_t cylinders = 0; // 0: not known
    std::uint32_t heads = 0;
    std::uint32_t sectors = 0;   // per track
    std::uint32_t sector_bytes = dos::sector_bytes;
    std::uint32_t first_sector = 1; // the number of the first sector of a track
    bool swapped_sides = false;     // logical head 0 is the disk's head 1

    bool known() const { return cylinders > 0 && heads > 0 && sectors > 0; }
};

struct place {
    std::uint32_t cylinder, head, sector;
};

// The place of the DOS sector `dos_sector`; none when the
// geometry is unknown or the sector lies beyond it.
std::optional<place> place_of(const geometry &g, std::uint32_t dos_sector);

// The standard floppy formats by the size of the medium in bytes.
geometry geometry_by_size(unsigned long long bytes);

// "CYLINDERSxHEADSxSECTORS", as a sim: map names it; none when it is not that.
std::optional<geometry> parse_geometry(const std::string &text);

} // namespace linux_layer
