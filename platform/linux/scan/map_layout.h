// How the scan's map lays the medium out on the screen.  Where the medium
// has tracks and its heads fit: a cell a track, cylinders across (several a
// cell past 80) and a row a head, each row labelled on the line above it,
// under a ruler of cylinders.  Elsewhere: equal ranges of sectors, row
// after row, as many cells as the rows hold.
#pragma once

#include "scan/scan_view.h"

#include <cstdint>
#include <optional>

namespace linux_layer {

struct map_layout {
    static constexpr int top = 1;        // the screen row the map begins on, below the heading
    static constexpr int most_rows = 14; // the screen rows it may take, labels and ruler included
    static constexpr int columns_room = dos::console_columns;

    bool by_tracks = false;
    int screen_rows = 0; // the rows the map takes
    int columns = 0;     // cells a row
    int cell_rows = 0;   // rows of cells: the heads, or the rows of ranges
    std::uint32_t cylinders_per_cell = 1;  // by tracks
    std::uint64_t sectors_per_cell = 1;    // by ranges
    std::uint64_t units = 0; // what a cell is made of, in the order of the sectors: tracks, or cells
};

// The first DOS sector of track `track` (cylinder * heads + head): the
// first whose place lies in it.
std::uint64_t track_start(const geometry &g, std::uint64_t track);

// The map of the view's medium and range.
map_layout map_of(const scan_view &view);

// Where a cell stands.
struct map_cell {
    int cell_row, column;
};

// The screen row of a row of cells.
int screen_row_of(const map_layout &map, int cell_row);

// The unit (track, or range) that holds `sector`; none outside the range,
// or past the map.
std::optional<std::uint64_t> unit_of(const map_layout &map, const scan_view &view, std::uint64_t sector);

// The cell a unit is drawn in.
map_cell cell_of_unit(const map_layout &map, const scan_view &view, std::uint64_t unit);

// The mark of a cell: the worst of its sectors in the range.
cell_mark mark_of(const map_layout &map, const scan_view &view, map_cell cell);

// The worse of two marks; a cell shows blank only while none of it is read.
cell_mark worse_mark(cell_mark a, cell_mark b);

} // namespace linux_layer
