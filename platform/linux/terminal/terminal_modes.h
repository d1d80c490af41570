// The terminal for the whole run: key-at-a-time input, the ANSI screen, and
// putting everything back on every way out.
#pragma once

namespace linux_layer {

// What the program's VT52 screen bytes go out as: ANSI sequences, or as they are.
enum class screen_kind { ansi, vt52 };

// Takes over whichever is a terminal: standard input for keys one at a time
// without echo for the whole run, standard output for the alternate screen
// when `kind` is ansi.  Both are given back on every way out and before Ctrl-Z, and taken
// again at the resume (exit_paths.h).
void start_terminal(screen_kind kind);

} // namespace linux_layer
