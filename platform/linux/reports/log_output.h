// The writing side of the log: each line out to its descriptor whole or not
// at all, without ever waiting for room.  A pipe whose reader falls behind
// has the lines it has no room for counted instead, and the next line
// written tells them; a file that fills is cut back to its last whole line.
// It runs in the process that writes the log, or in cf itself before that
// process starts; what it finds it keeps where cf reads it back.
#pragma once

#include "reports/log_target.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace linux_layer {

// The longest line the log writes, newline included: a stop with every
// code and, with --per-sector, 100 sectors fits.
constexpr std::size_t longest_log_line = 65536;

// What the writing side found, for cf's summary.
struct log_output_results {
    std::atomic<int> write_error{0};         // the errno that made it give up, or 0
    std::atomic<bool> cut_line_left{false};  // the part of a line it wrote before could not be cut away
    std::atomic<std::uint64_t> left_out{0};  // lines it left out
    std::atomic<bool> closed{false};         // given up, or ended
    std::atomic<bool> removed{false};        // the file was found removed at the end
};

// From now on the lines go to `fd` (opened non-blocking), a log of `kind`;
// what is found goes to `results`.  A descriptor given before is closed.
void begin_log_output(int fd, log_kind kind, log_output_results &results);

// Puts out one line, which ends in "}\n"; the lines left out just before it,
// on either side of the queue, are added to it as its left_out field.
void output_log_line(const char *bytes, std::size_t length, std::uint64_t left_out_before);

// Whether the log's file has been removed (it, or its folder): what was
// written into it since is lost.  Asks the descriptor now.
bool log_output_removed();

// Closes the descriptor; the lines after go nowhere.
void end_log_output();

// For the process that takes the writing over: what has been found so far
// is kept in `results` from now on, and the descriptor is the one to keep.
void keep_log_output_results_in(log_output_results &results);
int log_output_descriptor();
log_kind log_output_kind();

// The writing has gone to that process: this one closes its copy of the
// descriptor, and tells nothing.
void hand_log_output_over();

} // namespace linux_layer
