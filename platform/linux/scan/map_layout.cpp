/*
 * Turns a view of a medium into a grid of cells and converts between sectors, units, cells and
 * screen rows. map_of() picks the layout, and the other conversions take its result with the same
 * view, as they divide by the view's shape and the map's cell sizes. Sectors go to the screen
 * through unit_of(), cell_of_unit() and screen_row_of(). mark_of() goes the other way, from a cell
 * to its sectors, and asks the view's `worst` callback for their mark.
 */
#include "scan/map_layout.h"

namespace linux_layer {

namespace {

constexpr int columns_room = map_layout::columns_room;

// Rounds up without forming a + b - 1, which could overflow; `b` must not be zero. 7 by 2 gives 3
// + 1 = 4.
std::uint64_t divide_up(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); }

std::uint64_t range_end(const scan_view &view) { return view.first + view.count; }

// The order of severity is spelled out here, so it does not hang on the order of the enumerators.
int rank_of(cell_mark mark)
{
    switch (mark) {
    case cell_mark::unread:
        return 0;
    case cell_mark::first_try:
        return 1;
    case cell_mark::tries_unknown:
        return 2;
    case cell_mark::soft:
        return 3;
    case cell_mark::some_failed:
        return 4;
    case cell_mark::all_failed:
        return 5;
    }
    return 0;
}

// The head a row of cells shows, in the order the sectors are numbered.
std::uint32_t logical_head(const geometry &g, int cell_row)
{
    auto head = static_cast<std::uint32_t>(cell_row);
    // With two heads and swapped sides, row 0 shows head 1 and row 1 head 0; cell_of_unit() must
    // turn heads round the same way.
    return g.swapped_sides ? g.heads - 1 - head : head;
}

// The worst of [from, to) cut to the range.
cell_mark worst_within(const scan_view &view, std::uint64_t from, std::uint64_t to)
{
    // A track or the last cell may reach beyond the scanned range, and the callback must be asked
    // only about sectors inside it.
    if (from < view.first)
        from = view.first;
    if (to > range_end(view))
        to = range_end(view);
    if (from >= to || !view.worst)
        return cell_mark::unread;
    return view.worst(view.state, from, to - from);
}

bool tracks_fit(const scan_view &view)
{
    // Each head takes two rows and the ruler one, so six heads fit in 14 rows (13) and seven do
    // not (15). The range must also end within the last track, or some sectors would have no cell.
    const geometry &g = view.shape;
    return g.known() && g.sector_bytes > 0 && 1 + 2 * std::uint64_t{g.heads} <= map_layout::most_rows &&
           range_end(view) <= track_start(g, std::uint64_t{g.cylinders} * g.heads);
}

} // namespace

std::uint64_t track_start(const geometry &g, std::uint64_t track)
{
    // Rounded up, so a DOS sector that straddles two tracks belongs to the one it begins in. With
    // 26 sectors of 128 bytes and DOS sectors of 512, track 1 begins at byte 3328, or 6.5 sectors,
    // so its first is 7. unit_of() rounds down and so agrees.
    return divide_up(track * g.sectors * g.sector_bytes, dos::sector_bytes);
}

cell_mark worse_mark(cell_mark a, cell_mark b) { return rank_of(b) > rank_of(a) ? b : a; }

map_layout map_of(const scan_view &view)
{
    map_layout map;
    // An empty range keeps the default map: no units, no rows, and cell sizes of 1 that are fit to
    // divide by.
    if (view.count == 0)
        return map;
    if (tracks_fit(view)) {
        const geometry &g = view.shape;
        map.by_tracks = true;
        // With room for 80 columns, 80 cylinders take a cell each, while 100 go two to a cell and
        // fill 50 columns.
        map.cylinders_per_cell = static_cast<std::uint32_t>(divide_up(g.cylinders, columns_room));
        map.columns = static_cast<int>(divide_up(g.cylinders, map.cylinders_per_cell));
        map.cell_rows = static_cast<int>(g.heads);
        map.screen_rows = 1 + 2 * map.cell_rows; // the ruler, and each row under its label
        map.units = std::uint64_t{g.cylinders} * g.heads;
        return map;
    }
    std::uint64_t room = std::uint64_t{map_layout::most_rows} * columns_room;
    // There is room for 14 * 80 = 1120 cells: 2880 sectors go three to a cell, which makes 960
    // cells in 12 rows, while 500 sectors get a cell each.
    map.sectors_per_cell = divide_up(view.count, view.count < room ? view.count : room);
    map.units = divide_up(view.count, map.sectors_per_cell);
    map.columns = static_cast<int>(map.units < columns_room ? map.units : columns_room);
    map.cell_rows = static_cast<int>(divide_up(map.units, columns_room));
    map.screen_rows = map.cell_rows;
    return map;
}

int screen_row_of(const map_layout &map, int cell_row)
{
    // By tracks the ruler stands on row 1 and the first label on row 2, so the cells of row 0 are
    // on screen row 3 and those of row 1 on row 5.
    return map.by_tracks ? map_layout::top + 2 + 2 * cell_row : map_layout::top + cell_row;
}

std::optional<std::uint64_t> unit_of(const map_layout &map, const scan_view &view, std::uint64_t sector)
{
    if (sector < view.first || sector >= range_end(view))
        return std::nullopt;
    std::uint64_t unit = map.by_tracks
                             ? sector * dos::sector_bytes / view.shape.sector_bytes / view.shape.sectors
                             : (sector - view.first) / map.sectors_per_cell;
    if (unit >= map.units)
        return std::nullopt;
    return unit;
}

map_cell cell_of_unit(const map_layout &map, const scan_view &view, std::uint64_t unit)
{
    if (!map.by_tracks)
        return {static_cast<int>(unit / columns_room), static_cast<int>(unit % columns_room)};
    const geometry &g = view.shape;
    auto head = static_cast<std::uint32_t>(unit % g.heads);
    auto cylinder = unit / g.heads;
    // By tracks the units run head by head within a cylinder: with two heads, unit 5 is cylinder
    // 2, head 1, drawn in row 1, or in row 0 when the sides are swapped.
    int row = static_cast<int>(g.swapped_sides ? g.heads - 1 - head : head);
    return {row, static_cast<int>(cylinder / map.cylinders_per_cell)};
}

cell_mark mark_of(const map_layout &map, const scan_view &view, map_cell cell)
{
    if (!map.by_tracks) {
        std::uint64_t unit = std::uint64_t(cell.cell_row) * columns_room + std::uint64_t(cell.column);
        // The last row may be only partly filled: 500 units leave 20 cells in row 6, and the rest
        // of that row shows as unread.
        if (unit >= map.units)
            return cell_mark::unread;
        std::uint64_t from = view.first + unit * map.sectors_per_cell;
        return worst_within(view, from, from + map.sectors_per_cell);
    }
    const geometry &g = view.shape;
    std::uint64_t head = logical_head(g, cell.cell_row);
    std::uint64_t cylinder = std::uint64_t(cell.column) * map.cylinders_per_cell;
    cell_mark mark = cell_mark::unread;
    // Tracks of one head do not follow one another in sector order, so each cylinder of the cell
    // is looked up by itself. The last cell may hold fewer cylinders than the others.
    for (std::uint32_t i = 0; i < map.cylinders_per_cell && cylinder + i < g.cylinders; ++i) {
        std::uint64_t track = (cylinder + i) * g.heads + head;
        mark = worse_mark(mark, worst_within(view, track_start(g, track), track_start(g, track + 1)));
    }
    return mark;
}

} // namespace linux_layer
