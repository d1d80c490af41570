// The continuous read that the launcher starts (--read): the limits that end
// it as a key would and then quit as Q does, and its verdict, which becomes
// cf's exit status.
#pragma once

#include "reports/pass_counts.h"

#include <chrono>
#include <cstdint>

namespace linux_layer {

struct read_limits {
    std::uint64_t passes = 0;            // the read stops after this many passes; 0: no such limit
    std::chrono::nanoseconds duration{}; // and once a pass ends this long after the first began; 0: none
};

// The next continuous read is the launcher's, with these limits.
void watch_next_read(const read_limits &limits);

// A continuous read begins (before its first pass).
void launched_read_begins();

// After each pass of a read: when the launcher's read has reached a limit, a
// key waits, so that the read stops before another pass.  No allocation, no
// system call.
void launched_read_passed(const read_counts &counts);

// The --for of the read under way when it is the launcher's; zero for any
// other read, or one without a time limit.
std::chrono::nanoseconds launched_read_time_limit();

// Ends the launcher's read early, as its limit would (and then quits), for
// the reason `by` (log_format::stopped_by).  False when the read under way
// is not the launcher's.
bool launched_read_stops(const char *by);

// A continuous read ends; `counts` null when it made no pass.  Returns why
// the launcher's read stopped when a limit stopped it (as the log's stop
// line says it, log_format::stopped_by), else null; after a limit, Q waits.
const char *launched_read_ends(const read_counts *counts);

// The verdict of the launcher's read, a sum of the flags of dos::exit_status;
// 0 when every pass read, and no_pass_ran until it has ended.
int launched_read_verdict();

// The verdict of a read's counts; null when it made no pass.
int verdict_of(const read_counts *counts);

} // namespace linux_layer
