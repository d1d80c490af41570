// The ANSI sequences the Linux screen is painted with.  They are written
// into the caller's buffer: no allocation, no stdio, so the painting can run
// in a signal handler.
#pragma once

namespace linux_layer {

// Cursor home and erase display, CSI H CSI 2 J; returns the end.
char *put_clear_screen(char *out);

// The cursor to `row` and `column`, 1-based, CSI row;column H; returns the end.
char *put_cursor_move(char *out, unsigned row, unsigned column);

// Erase from the cursor to the end of its row, CSI K; returns the end.
char *put_erase_line(char *out);

// What is written from now on shows in reverse video, CSI 7 m; returns the end.
char *put_reverse_video(char *out);

// What is written from now on shows as normal, CSI m; returns the end.
char *put_normal_video(char *out);

} // namespace linux_layer
