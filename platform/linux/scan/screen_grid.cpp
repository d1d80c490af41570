/*
 * Holds a screen as fixed arrays, blank and without reverse at the start, which put_text fills and
 * picture() lends out.
 */
#include "scan/screen_grid.h"

#include <cstring>

namespace linux_layer {

screen_grid::screen_grid()
{
    std::memset(rows_, ' ', sizeof rows_);
    std::memset(reverse_, 0, sizeof reverse_);
}

// Nothing wraps: five characters put two columns before the right edge leave two. A start outside
// the grid writes nothing.
void screen_grid::put_text(int r, int column, const char *text, std::size_t length)
{
    if (r < 0 || r >= rows || column < 0 || column >= columns)
        return;
    std::size_t room = static_cast<std::size_t>(columns - column);
    std::memcpy(rows_[r] + column, text, length < room ? length : room);
}

screen_picture screen_grid::picture() const
{
    screen_picture picture{};
    for (int r = 0; r < rows; ++r) {
        // Refers to the grid's own rows, so the grid must outlive the picture.
        picture.row[r] = rows_[r];
        picture.reverse[r] = reverse_[r];
    }
    picture.cursor_row = cursor_row_;
    picture.cursor_column = cursor_column_;
    return picture;
}

} // namespace linux_layer
