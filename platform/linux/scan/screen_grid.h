// A screen of characters in fixed buffers, with a reverse attribute per
// cell and a cursor: what the scan's screens draw into, and hand to the
// painter as one screen_picture.
#pragma once

#include "terminal/screen_painter.h"

#include <cstddef>

namespace linux_layer {

class screen_grid {
public:
    static constexpr int rows = screen_picture::rows, columns = screen_picture::columns;

    screen_grid();

    screen_picture picture() const;
    const char *row(int r) const { return rows_[r]; }

protected:
    // `length` characters of `text` at row `r`, from `column`; what lies
    // past the screen's edge is left out.
    void put_text(int r, int column, const char *text, std::size_t length);

    char rows_[rows][columns];
    bool reverse_[rows][columns];
    int cursor_row_ = 0, cursor_column_ = 0;
};

} // namespace linux_layer
