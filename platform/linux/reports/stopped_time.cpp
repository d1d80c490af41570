#include "reports/stopped_time.h"

#include "exits/exit_paths.h"
#include "reports/pass_counts.h"

#include <csignal>

namespace linux_layer {

namespace {

constexpr int kept_stops = 8;

// Written only by the two handlers, each running whole before the program
// goes on; `ended` counts the ended stops and changes last, so a reader that
// sees it unchanged around its reads has a consistent picture.  The times
// are volatile counts of nanoseconds of the pass clock, which a handler can
// write and the program read; a chrono type has no volatile operations.
volatile long long stopped_at = -1; // -1: not stopped, or the stop went unseen (SIGSTOP)
volatile long long stopped_total = 0;
volatile std::sig_atomic_t ended = 0;
stop_span ended_stops[kept_stops];

// The program's side, which no handler touches: how far it has read the
// ended stops.
struct stops_read {
    int taken = 0; // the ended stops take_ended_stops has given out
} reader;

long long pass_clock_count() { return pass_clock().time_since_epoch().count(); }

monotonic_time on_pass_clock(long long count) { return monotonic_time(std::chrono::nanoseconds(count)); }

} // namespace

void note_stop() { stopped_at = pass_clock_count(); }

void note_continue()
{
    // SIGSTOP cannot be caught: such a stop was not seen and is not left out.
    if (stopped_at < 0)
        return;
    long long now = pass_clock_count();
    stopped_total = stopped_total + (now - stopped_at);
    ended_stops[ended % kept_stops] = {on_pass_clock(stopped_at), on_pass_clock(now)};
    stopped_at = -1;
    ended = ended + 1;
}

clock_reading read_pass_clock()
{
    for (;;) {
        std::sig_atomic_t before = ended;
        clock_reading reading{pass_clock(), std::chrono::nanoseconds(stopped_total)};
        if (ended == before)
            return reading;
    }
}

void watch_stops() { on_stop_and_resume(note_stop, note_continue); }

int take_ended_stops(stop_span *out, int room)
{
    int now_ended = ended;
    int from = now_ended - reader.taken > room ? now_ended - room : reader.taken;
    // The slot after the latest may be written by the next continue meanwhile.
    if (now_ended - from > kept_stops - 1)
        from = now_ended - (kept_stops - 1);
    int n = 0;
    for (int i = from; i < now_ended; ++i)
        out[n++] = ended_stops[i % kept_stops];
    reader.taken = now_ended;
    return n;
}

} // namespace linux_layer
