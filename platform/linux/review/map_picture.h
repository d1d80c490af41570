// cf --report MAP --svg FILE: a scan's map as a picture.  Where the medium
// has tracks, per head a disk with the cylinders as rings (cylinder 0
// outside) and the sectors as arcs, and beside it a grid of cylinders
// across and sectors down; each track a group with an id ("c2h1") and a
// title naming it ("C2 H1") with its counts.  Elsewhere a block map: rows
// of cells, each an equal range of sectors ("cell5"), coloured by its worst
// sector.  Self-contained SVG: an opaque background, no script, no font
// or file from outside.
#pragma once

#include "reports/scan_map.h"
#include "review/map_figures.h"

#include <cstdint>
#include <string>

namespace linux_layer {

// The tracked picture is drawn for at most this many sectors of the range;
// a larger range is drawn as a block map.
constexpr std::uint64_t most_drawn_track_sectors = 65536;

// The block map's cells: this many a row, and at most this many in all.
constexpr std::uint64_t block_columns = 64, most_blocks = 64 * 32;

std::string map_picture(const scan_map &map, const std::string &map_name);

// The colour of a class, "#rrggbb".
const char *rate_colour(rate_class c);

// What the legend says of a class.
const char *rate_legend(rate_class c);

} // namespace linux_layer
