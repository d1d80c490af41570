/*
 * Draws a scan's view into rows of characters with reverse flags, and remembers that view so the
 * next draw can touch only the cells that may have changed. draw() chooses between a full redraw
 * and the stretch from the old position to the new one, then rewrites the figures and moves the
 * mark of the current cell. The layout made in draw_all places everything else, so a full draw
 * must come first. render_scan hands the finished picture to the painter, which writes the bytes.
 */
#include "scan/scan_picture.h"

#include "scan/scan_figures.h"
#include "text/digits.h"
#include "text/report_text.h"

#include <cstring>

namespace linux_layer {

namespace {

constexpr int ruler_gap = 1; // blank columns at least between two numbers of the ruler

std::size_t digits_of(std::uint64_t value)
{
    char digits[most_digits];
    return static_cast<std::size_t>(put_digits(digits, value) - digits);
}

} // namespace


// drawn_ makes the first draw a full one, whatever the other fields start with.
bool scan_picture::same_medium(const scan_view &view) const
{
    const geometry &a = view.shape, &b = shape_;
    return drawn_ && view.first == first_ && view.count == count_ && a.cylinders == b.cylinders &&
           a.heads == b.heads && a.sectors == b.sectors && a.sector_bytes == b.sector_bytes &&
           a.swapped_sides == b.swapped_sides;
}

void scan_picture::draw_heading(const scan_view &view)
{
    char buffer[columns + 1];
    report_text text(buffer, sizeof buffer);
    text.add("cf --scan  sectors ").number(view.first).add(" to ");
    // The last sector is inclusive; an empty range shows its first sector twice instead of going
    // one below it.
    text.number(view.count > 0 ? view.first + view.count - 1 : view.first);
    if (map_.by_tracks) {
        text.add("  ").number(view.shape.cylinders).add('x').number(view.shape.heads).add('x');
        text.number(view.shape.sectors).add(", a cell ");
        if (map_.cylinders_per_cell == 1)
            text.add("a track");
        else
            text.number(map_.cylinders_per_cell).add(" cylinders of a head");
    } else {
        text.add(", a cell ").number(map_.sectors_per_cell).add(map_.sectors_per_cell == 1 ? " sector" : " sectors");
    }
    put_text(0, 0, text.data(), text.size());
}

void scan_picture::draw_ruler(const scan_view &view)
{
    // Every tenth cylinder, or every twentieth and so on where the numbers would touch.
    std::uint32_t per_cell = map_.cylinders_per_cell, cylinders = view.shape.cylinders;
    // The widest number is the last cylinder's, and its width sets the spacing for the whole
    // ruler.
    std::size_t width = digits_of(cylinders - 1);
    std::uint32_t step = 10;
    // With 1024 cylinders and 16 to a cell, a number needs 4 + 1 columns: 70 / 16 gives 4, 80 / 16
    // gives 5, so the step is 80.
    while (step / per_cell < width + ruler_gap)
        step += 10;
    for (std::uint32_t cylinder = 0; cylinder < cylinders; cylinder += step) {
        char digits[most_digits];
        auto length = static_cast<std::size_t>(put_digits(digits, cylinder) - digits);
        auto column = static_cast<int>(cylinder / per_cell);
        // A number that would run past the map's right edge is left out.
        if (column + static_cast<int>(length) <= map_.columns)
            put_text(map_layout::top, column, digits, length);
    }
    for (int head = 0; head < map_.cell_rows; ++head) {
        char buffer[24];
        report_text label(buffer, sizeof buffer);
        label.add("head ").number(static_cast<std::uint64_t>(head));
        put_text(screen_row_of(map_, head) - 1, 0, label.data(), label.size());
    }
}

// Both ends are inclusive, and nothing is drawn if either has no unit on the map. Marks are worked
// out afresh from the view, so drawing a cell twice does no harm.
void scan_picture::draw_cells(const scan_view &view, std::uint64_t from_sector, std::uint64_t to_sector)
{
    std::optional<std::uint64_t> from = unit_of(map_, view, from_sector), to = unit_of(map_, view, to_sector);
    if (!from || !to)
        return;
    for (std::uint64_t unit = *from; unit <= *to; ++unit) {
        map_cell cell = cell_of_unit(map_, view, unit);
        rows_[screen_row_of(map_, cell.cell_row)][cell.column] = static_cast<char>(mark_of(map_, view, cell));
    }
}

void scan_picture::draw_all(const scan_view &view)
{
    std::memset(rows_, ' ', sizeof rows_);
    std::memset(reverse_, 0, sizeof reverse_);
    // Forgotten before the layout is replaced: under the new one mark_current would clear the flag
    // of another cell.
    current_.reset();
    map_ = map_of(view);
    draw_heading(view);
    if (map_.by_tracks)
        draw_ruler(view);
    if (view.count > 0)
        draw_cells(view, view.first, view.first + view.count - 1);
}

void scan_picture::draw_figures(const scan_view &view)
{
    for (int line = 0; line < figure_lines; ++line) {
        char buffer[columns + 1];
        report_text text(buffer, sizeof buffer);
        put_figure_line(text, view, line);
        int r = figures_top() + line;
        // Blanked first, so that a shorter line leaves no tail of the longer one before it.
        std::memset(rows_[r], ' ', columns);
        put_text(r, 0, text.data(), text.size());
    }
}

// The old cell's flag is cleared before the new one is set, so one cell at most is reversed. With
// no current cell the cursor goes below the figures, even if it was wanted on the cell.
void scan_picture::mark_current(const scan_view &view, bool cursor_on_cell)
{
    if (current_)
        reverse_[screen_row_of(map_, current_->cell_row)][current_->column] = false;
    current_.reset();
    if (std::optional<std::uint64_t> unit = unit_of(map_, view, view.position))
        current_ = cell_of_unit(map_, view, *unit);
    if (current_)
        reverse_[screen_row_of(map_, current_->cell_row)][current_->column] = true;
    if (current_ && cursor_on_cell) {
        cursor_row_ = screen_row_of(map_, current_->cell_row);
        cursor_column_ = current_->column;
    } else {
        put_cursor_below();
    }
}

void scan_picture::put_cursor_below()
{
    cursor_row_ = figures_top() + figure_lines;
    cursor_column_ = 0;
}

void scan_picture::draw(const scan_view &view, bool cursor_on_cell)
{
    bool whole = !same_medium(view) || view.pass != pass_ || view.position < position_ || view.elapsed != elapsed_;
    if (whole) {
        draw_all(view);
    } else if (view.count > 0) {
        // What a read can have changed: the cells from the last position to this one.
        std::uint64_t last = view.first + view.count - 1;
        // The old position was the next sector to read at the last draw, so the stretch starts
        // there. From 36 to 54 with 18 sectors a track and a track a cell, tracks 2 and 3 are
        // drawn. The upper end is cut to the last sector, as draw_cells draws nothing for an end
        // off the map.
        draw_cells(view, position_ > view.first ? position_ : view.first, view.position < last ? view.position : last);
    }
    draw_figures(view);
    mark_current(view, cursor_on_cell);
    drawn_ = true;
    // Remembered only now, because the choice and the stretch above need the values of the last
    // draw.
    first_ = view.first;
    count_ = view.count;
    shape_ = view.shape;
    pass_ = view.pass;
    position_ = view.position;
    elapsed_ = view.elapsed;
}

std::size_t render_scan(scan_picture &picture, screen_painter &painter, const scan_view &view, char *out)
{
    // A VT52 gets the cursor on the current cell, so the dialect must be known before drawing.
    picture.draw(view, painter.dialect() == painter_dialect::vt52);
    return painter.paint(picture.picture(), out);
}

} // namespace linux_layer
