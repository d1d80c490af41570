// The scan's loop: the range read a track or a chunk at a time, pass after
// pass, each read's verdicts counted into the state, until the passes are
// done, a limit or a key stops it, or the drive cannot go on.
#pragma once

#include "drives/scan_types.h"
#include "scan/map_file.h"
#include "scan/scan_state.h"

#include <chrono>
#include <csignal>
#include <cstdint>

namespace linux_layer {

enum class scan_stop {
    finished,       // every pass asked for is done
    key,            // a key stopped it
    time_limit,     // --for
    medium_changed, // the disk was changed, or the path names another medium
    own_failure,    // cf's own fault
};

struct scan_outcome {
    scan_stop stop = scan_stop::finished;
    bool any_read = false; // a read was counted in this run
    int own_errno = 0;     // with own_failure
};

struct scan_plan {
    std::uint8_t drive_index = 0;
    scan_medium medium;
    std::chrono::nanoseconds duration{}; // --for; 0: none
    const map_file *map = nullptr;       // saved every 30 s and after each pass; null: no map
};

// The most sectors one read of the scan covers, a track or a chunk.
std::uint32_t longest_scan_read(const scan_medium &medium);

// How many sectors the read at `next` covers: to the end of its track where
// the medium has tracks, else to the end of its chunk; never past `end`.
std::uint32_t scan_read_length(const scan_medium &medium, std::uint64_t next, std::uint64_t end);

// Runs the scan from where `state` stands.  The ending signals are held
// while the state changes, so that a save on the way out sees it whole.
scan_outcome run_scan_loop(const scan_plan &plan, scan_state &state);

// What a scan's loop does after a read: count its verdicts; wait for the
// drive (not ready) and read again; read again at once (a change seen
// before the first read counted, forgiven once: it is no change of the
// scanned medium); or stop, `outcome` saying why.
enum class after_read { count, wait_for_drive, again, stop };
after_read what_follows(const scan_read_result &result, bool &change_forgiven, scan_outcome &outcome);

// Sleeps `length`, a signal's wake-up included.
void pause_for(std::chrono::nanoseconds length);

// Holds the ending signals (the save on the way out runs in their handler)
// while it lives; not at all where `needed` is false (no map, no log: the
// way out writes nothing of the state).
class ending_signals_held {
public:
    explicit ending_signals_held(bool needed = true);
    ~ending_signals_held();
    ending_signals_held(const ending_signals_held &) = delete;
    ending_signals_held &operator=(const ending_signals_held &) = delete;

private:
    bool held_;
    sigset_t before_;
};

} // namespace linux_layer
