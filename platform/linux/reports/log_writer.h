// The log's lines out to its descriptor, each whole or not at all
// (log_output.h), without the read loop ever waiting for them.  Once
// start_log_writer has run, a process of its own writes them from a
// bounded queue (log_queue.h): a log on a file system that stalls (a FUSE
// daemon that hangs, NFS, sshfs) then holds up that process, never the
// read, and never the way out.  Lines without room in the queue are left
// out and counted, as those a pipe has no room for.  No allocation: it
// serves the read loop and the signal handlers.
#pragma once

#include "reports/log_output.h"
#include "reports/log_target.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace linux_layer {

// From now on the lines go to `fd` (opened non-blocking), a log of `kind`,
// written by the caller as they come; a descriptor given before is closed.
void start_log_lines(int fd, log_kind kind);

// Hands the lines from now on to a process that writes them; cf keeps no
// descriptor of the log.  Returns 0, or the errno of what failed (ENOMEM:
// no memory for the queue or the process).
int start_log_writer();

bool log_lines_open();

// Gives the writer its time to write what is queued (finish_log_lines),
// then forgets the log; the next lines go nowhere.
void stop_log_lines();

// Puts out one line, which ends in its newline: whole, or none of it, counted.
void put_log_line(const char *bytes, std::size_t length);

// Counts one line as left out without trying it (one too long for its buffer).
void leave_out_line();

// The lines left out in the whole run: those without room in the queue, and
// those the writer had no room for.
std::uint64_t lines_left_out();

// How long the way out waits for the writer to write what is queued.
constexpr std::chrono::seconds log_drain_limit{2};

// At the way out, once the last line is queued: waits until the writer has
// written every line, or log_drain_limit has passed, whichever comes first;
// the lines it has not done with by then are given up.  Safe in a signal
// handler.  Nothing to wait for when cf writes the lines itself.
void finish_log_lines();

// The lines queued that the writer had not written when cf stopped waiting.
std::uint64_t lines_not_written();

// The errno that made the log give up, or 0; and whether the part of a line
// that it wrote before could not be cut away.
int log_write_error();
bool log_ends_in_a_cut_line();

// Whether the log's file has been removed (it, or its folder): what was
// written into it since is lost.  Known for a log that a writer process
// writes once finish_log_lines has seen it finish.
bool log_file_removed();

} // namespace linux_layer
