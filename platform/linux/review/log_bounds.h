// What cf --report believes of a log line: the ranges of what cf writes.
// A line outside them is refused as a bad log, so that nonsense is never
// shown as fact and no number a log claims sets what the report allocates.
#pragma once

#include "reports/log_writer.h"

#include <cstddef>
#include <cstdint>

namespace linux_layer::log_bounds {

// The menu's disk types have at most 65535 sectors, numbered from 0, and
// the program reads at most 100 of them a pass.
inline constexpr std::uint64_t last_sector = 65535;
inline constexpr std::uint64_t most_run_sectors = 100;

// A geometry as the drives tell it.  The floppy controller's sizes are
// 128 << 0 to 128 << 7 bytes (cf keeps those of 512 up).
inline constexpr std::uint64_t most_cylinders = 65535, most_heads = 255, most_track_sectors = 255;
inline constexpr std::uint64_t least_sector_bytes = 128, most_sector_bytes = 16384;

// Counts of passes, failures and changes: below 2^63.
inline constexpr std::uint64_t most_count = INT64_MAX;

// cf's lines nest four deep (a stop's sectors, each with its codes); a
// later cf has room for more.  Checked before a line is parsed: the JSON
// library's dump recurses.
inline constexpr std::size_t most_nesting = 16;

// No line cf writes is longer, so none parsed costs more than it.
inline constexpr std::size_t longest_line = longest_log_line;

// The most a line being read may hold before its newline: a line that
// reaches it is refused, so that the reader holds no more than one line.
inline constexpr std::size_t line_buffer_cap = longest_line;

} // namespace linux_layer::log_bounds
