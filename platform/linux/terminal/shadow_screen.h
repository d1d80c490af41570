// A copy of what the program has put on the screen: the screen as the
// program means it, from which the terminal is painted in ANSI mode (the
// terminal never sees the program's own bytes there), and drawn again
// after Ctrl-Z and fg or a change of the terminal's size.  In both modes its
// cursor tells a typed line how much of its row is left.
#pragma once

#include "platform/shared/dos_codes.h"
#include "platform/shared/vt52_parser.h"

#include <cstddef>

namespace linux_layer {

class shadow_screen {
public:
    static constexpr int rows = dos::console_rows, columns = dos::console_columns;

    shadow_screen();

    // Follows the program's VT52 screen bytes; false when they changed
    // nothing for sure: the same rewrite of a row as the last feed, again
    // (a read's outcome line, pass after pass), which is not even parsed.
    bool feed(const char *bytes, std::size_t length);

    // Row `r` (0-based), `columns` characters, blank where nothing was written.
    const char *row(int r) const { return cells_[r]; }
    // The cursor, 0-based.
    int cursor_row() const { return row_; }
    int cursor_column() const { return col_; }

private:
    void put(unsigned char byte);
    void clear();

    char cells_[rows][columns];
    int row_ = 0, col_ = 0;
    vt52_parser parser_;
    // The last feed, while feeding it again would change nothing: it began
    // with a carriage return, outside a sequence, and moved no row.
    char repeatable_[columns];
    std::size_t repeatable_length_ = 0;
};

} // namespace linux_layer
