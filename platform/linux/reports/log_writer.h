// The log's lines out to its descriptor, each whole or not at all, without
// ever waiting: a pipe whose reader falls behind has the lines it has no room
// for counted instead, and a file that fills is cut back to its last whole
// line.  No allocation: it serves the read loop and the signal handlers.
#pragma once

#include "reports/log_target.h"

#include <cstddef>
#include <cstdint>

namespace linux_layer {

// The longest line the log writes, newline included: a stop with every
// code and, with --per-sector, 100 sectors fits.
constexpr std::size_t longest_log_line = 65536;

// From now on the lines go to `fd` (opened non-blocking), a log of `kind`;
// a descriptor given before is closed.
void start_log_lines(int fd, log_kind kind);

bool log_lines_open();

// Closes the descriptor and forgets it; the next lines go nowhere.
void stop_log_lines();

// Puts out one line, which ends in its newline: whole, or none of it, counted.
void put_log_line(const char *bytes, std::size_t length);

// Counts one line as left out without trying it (one too long for its buffer).
void leave_out_line();

// The lines left out since the last one put out, and in the whole run.
std::uint64_t lines_left_out_since();
std::uint64_t lines_left_out();

// The errno that made the log give up, or 0; and whether the part of a line
// that it wrote before could not be cut away.
int log_write_error();
bool log_ends_in_a_cut_line();

// Whether the log's file has been removed (it, or its folder): what was
// written into it since is lost.
bool log_file_removed();

} // namespace linux_layer
