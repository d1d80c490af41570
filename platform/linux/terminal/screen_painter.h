// What the terminal shows, as far as cf knows, and the bytes that turn it
// into the screen wanted now: only the rows that differ, each from its
// first changed column, so that a pass whose outcome is the one shown sends
// nothing.  ANSI sequences, or for what cf paints itself on a VT52 the
// program's two VT52 sequences.  No allocation, no system call: the
// painting may run in a signal handler.
#pragma once

#include "platform/shared/dos_codes.h"

#include <cstddef>

namespace linux_layer {

// A screen to show: each of the console's rows of characters, and the cursor, 0-based.
struct screen_picture {
    static constexpr int rows = dos::console_rows, columns = dos::console_columns;
    const char *row[rows];
    // Where not null, the cells of the row that show in reverse video.  The
    // program's own screen has none: its bytes carry no attribute at all.
    const bool *reverse[rows];
    int cursor_row, cursor_column;
};

// The sequences a painter speaks.  A VT52 knows no attributes and no erase:
// reverse cells show as normal ones, and blanks are written out.
enum class painter_dialect { ansi, vt52 };

class screen_painter {
public:
    // The most one paint writes: the clear, then every row whole with its
    // cursor move, a change of attribute before each cell and the erase, and the cursor.
    static constexpr std::size_t paint_room =
        16 + screen_picture::rows * (8 + screen_picture::columns * 5 + 8) + 16;

    explicit screen_painter(painter_dialect dialect = painter_dialect::ansi) : dialect_(dialect) { forget(); }

    painter_dialect dialect() const { return dialect_; }

    // Nothing of what the terminal shows is known: the next paint clears it first.
    void forget();
    // The terminal has written on its own from the cursor on (its echo of a
    // typed line of less than a row, and its end): those rows and the cursor
    // are no longer known.
    void forget_from_cursor();

    // Writes into `out`, which holds paint_room bytes, what makes the
    // terminal show `wanted`; from then on that is what it shows.  Every
    // paint ends with the terminal writing normal text.
    std::size_t paint(const screen_picture &wanted, char *out);

private:
    char *paint_row(char *out, int r, const char *wanted, const bool *reverse);
    char *move_to(char *out, int r, int c);
    char *set_pen(char *out, bool reverse);

    painter_dialect dialect_;
    char cells_[screen_picture::rows][screen_picture::columns];
    bool reverse_[screen_picture::rows][screen_picture::columns];
    bool row_known_[screen_picture::rows];
    bool cleared_ = false;     // the terminal's screen is known at all
    bool cursor_known_ = false;
    bool pen_reverse_ = false; // what the terminal writes now
    bool reverse_used_ = false; // a painting cut short may have left the pen reversed
    int row_ = 0, col_ = 0;
};

} // namespace linux_layer
