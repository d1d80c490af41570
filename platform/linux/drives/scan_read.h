// The reads of a whole-disk scan: 64-bit sector numbers and runs as long as a
// track or a chunk of the medium, beside the 16-bit reads of the program's
// own absolute reads, which stay as they are.  Every read gives each of its
// sectors a verdict, reading on after a medium error as --per-sector does.
#pragma once

#include "drives/scan_types.h"

#include <cstdint>

namespace linux_layer {

// The drive opened for a scan, and what it is; or why not.  A drive that
// is not ready (no disk, no device) is told apart from other refusals.
[[nodiscard]] scan_opening open_for_scan(std::uint8_t drive_index);

// Reads `count` sectors from `first` into `buffer` (count * 512 bytes,
// aligned to 4096) in the scan's pass `pass` (0-based): a sim: drive's draw
// depends only on its seed, the sector and that pass.  The stock floppy
// driver's track buffer is flushed first, so that the read reaches the
// medium.
scan_read_result scan_read(std::uint8_t drive_index, std::uint64_t first, std::uint32_t count, std::uint64_t pass,
                           char *buffer, scan_verdicts into);

} // namespace linux_layer
