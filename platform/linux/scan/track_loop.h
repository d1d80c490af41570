// The alignment check's loop (cf --scan --tracks): the listed tracks read
// in turn, round after round, each read counted into the scan's state as
// a scan's are, and shown as a row of its own, until the rounds are done,
// a limit or a key stops it, or the drive cannot go on.
#pragma once

#include "reports/track_list.h"
#include "scan/scan_loop.h"

namespace linux_layer {

// Runs the rounds over `list` from where `state` stands: a round is one of
// the scan's passes, its next sector the first of the track read next.
scan_outcome run_track_loop(const scan_plan &plan, const track_list &list, scan_state &state);

} // namespace linux_layer
