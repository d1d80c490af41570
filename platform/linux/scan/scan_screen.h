// The scan's screen on a terminal: the map of the medium and the figures
// below it, painted from a scan_view after each read.
#pragma once

#include "scan/scan_view.h"
#include "scan/track_picture.h"

namespace linux_layer {

// Shows `view` on the terminal the launcher started; nothing without one.
void show_scan(const scan_view &view);

// Shows the rows of an alignment check (--tracks); nothing without a terminal.
void show_tracks(const track_view &view);

// The scan is over: what follows it (the summary) starts on a line of its own.
void end_scan_screen();

} // namespace linux_layer
