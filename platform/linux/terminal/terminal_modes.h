// The terminal for the whole run: key-at-a-time input, the ANSI screen, and
// putting everything back on every way out.
#pragma once

namespace linux_layer {

enum class screen_kind { ansi, vt52 };

// Takes over the terminal when standard input and output are terminals:
// non-canonical input without echo, the alternate screen for ANSI output.
// The terminal is given back on every way out (exit_paths.h).
void start_terminal(screen_kind kind);

// Line-edited input with echo, for the operator typing a number.
void begin_line_entry();
void end_line_entry();

} // namespace linux_layer
