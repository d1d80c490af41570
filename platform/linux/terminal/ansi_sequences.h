// The two ANSI sequences the Linux screen is drawn with, the same in the
// translation of the program's bytes and in the redraw after Ctrl-Z.  They
// are written into the caller's buffer: no allocation, no stdio, so the
// redraw can run in the SIGCONT handler.
#pragma once

namespace linux_layer {

// Cursor home and erase display, CSI H CSI 2 J; returns the end.
char *put_clear_screen(char *out);

// The cursor to `row` and `column`, 1-based, CSI row;column H; returns the end.
char *put_cursor_move(char *out, unsigned row, unsigned column);

} // namespace linux_layer
