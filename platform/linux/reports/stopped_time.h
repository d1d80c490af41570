// The time the program spends stopped (Ctrl-Z, then fg), which the pass
// times leave out.  The stop and the continue only note the clock, safe in
// their signal handlers; the counts and the log take it from here.
#pragma once

#include "clock/clocks.h"

#include <chrono>

namespace linux_layer {

// The pass clock and the time stopped so far, read together: a stop that
// falls between the two readings cannot be counted on one side only.
struct clock_reading {
    monotonic_time now;
    std::chrono::nanoseconds stopped; // all the time stopped since the program began
};

clock_reading read_pass_clock();

// One stop that has ended, on the pass clock.
struct stop_span {
    monotonic_time stopped_at;
    monotonic_time continued_at;
};

// Notes every stop and continue from now on (exit_paths.h).
void watch_stops();

// The stop and the continue, as the signal handlers run them.
void note_stop();
void note_continue();

// The stops that have ended since the last call, oldest first, at most
// `room` of them (the latest); returns how many.  Not for a signal handler.
int take_ended_stops(stop_span *out, int room);

} // namespace linux_layer
