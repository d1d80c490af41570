// What the terminal shows, as far as cf knows, and the ANSI bytes that turn
// it into the screen wanted now: only the rows that differ, each from its
// first changed column, so that a pass whose outcome is the one shown sends
// nothing.  No allocation, no system call: the painting may run in a
// signal handler.
#pragma once

#include "platform/shared/dos_codes.h"

#include <cstddef>

namespace linux_layer {

// A screen to show: each of the console's rows of characters, and the cursor, 0-based.
struct screen_picture {
    static constexpr int rows = dos::console_rows, columns = dos::console_columns;
    const char *row[rows];
    int cursor_row, cursor_column;
};

class screen_painter {
public:
    // The most one paint writes: the clear, then every row whole with its
    // cursor move and erase, and the cursor.
    static constexpr std::size_t paint_room = 8 + screen_picture::rows * (8 + screen_picture::columns + 3) + 8;

    screen_painter() { forget(); }

    // Nothing of what the terminal shows is known: the next paint clears it first.
    void forget();
    // The terminal has written on its own from the cursor on (its echo of a
    // typed line of less than a row, and its end): those rows and the cursor
    // are no longer known.
    void forget_from_cursor();

    // Writes into `out`, which holds paint_room bytes, what makes the
    // terminal show `wanted`; from then on that is what it shows.
    std::size_t paint(const screen_picture &wanted, char *out);

private:
    char *paint_row(char *out, int r, const char *wanted);
    char *move_to(char *out, int r, int c);

    char cells_[screen_picture::rows][screen_picture::columns];
    bool row_known_[screen_picture::rows];
    bool cleared_ = false;     // the terminal's screen is known at all
    bool cursor_known_ = false;
    int row_ = 0, col_ = 0;
};

} // namespace linux_layer
