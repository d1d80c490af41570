// The two VT52 sequences the program's own screen is drawn with, for what
// the Linux layer paints itself on a VT52 terminal.  Into the caller's
// buffer, as the ANSI ones are.
#pragma once

namespace linux_layer {

// Cursor home and erase display, ESC E; returns the end.
char *put_vt52_clear_screen(char *out);

// The cursor to `row` and `column`, 1-based, ESC Y row+31 column+31; returns the end.
char *put_vt52_cursor_move(char *out, unsigned row, unsigned column);

} // namespace linux_layer
