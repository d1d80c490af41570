// The scan's screen as rows of characters: a heading, the map, the figures
// below it, and the cell being read in reverse video (or the cursor on it,
// for a VT52).  Held in fixed buffers and drawn again only where a read
// can have changed it, so that a draw after every read stays cheap.
#pragma once

#include "scan/map_layout.h"
#include "scan/scan_view.h"
#include "scan/screen_grid.h"
#include "terminal/screen_painter.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace linux_layer {

class scan_picture : public screen_grid {
public:
    // Draws `view`: all of it the first time, for another range, pass or
    // second, or a position gone back; else the cells of the sectors read
    // since the last draw, and the figures.  With `cursor_on_cell` the
    // cursor stands on the cell being read, else below the figures.
    void draw(const scan_view &view, bool cursor_on_cell);

    // The cursor to the start of the row below everything drawn: what
    // follows the screen starts on a line of its own.
    void put_cursor_below();

private:
    void draw_all(const scan_view &view);
    void draw_ruler(const scan_view &view);
    void draw_heading(const scan_view &view);
    void draw_cells(const scan_view &view, std::uint64_t from_sector, std::uint64_t to_sector);
    void draw_figures(const scan_view &view);
    void mark_current(const scan_view &view, bool cursor_on_cell);
    bool same_medium(const scan_view &view) const;
    int figures_top() const { return map_layout::top + map_.screen_rows + 1; }

    map_layout map_;
    bool drawn_ = false;
    std::uint64_t first_ = 0, count_ = 0, pass_ = 0, position_ = 0;
    geometry shape_;
    std::chrono::seconds elapsed_{};
    std::optional<map_cell> current_;
};

// Draws `view` into `picture` and paints it with `painter` into `out`, which
// holds screen_painter::paint_room bytes: the bytes a terminal is sent.
// ANSI shows the cell being read reversed, VT52 with the cursor on it.
std::size_t render_scan(scan_picture &picture, screen_painter &painter, const scan_view &view, char *out);

} // namespace linux_layer
