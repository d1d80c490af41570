// Whatever the program changed outside itself (the terminal, the floppy
// driver's settings) is put back on every way out: the quit, the failed
// internal check, and the signals that end the program.  Ctrl-Z and the
// resume give the terminal back and take it again.
#pragma once

namespace linux_layer {

using exit_action = void (*)();

// Runs `action` on every way out, after those registered earlier.  Each
// action must be safe to run twice and from a signal handler.
void on_every_exit(exit_action action);

// Runs `stop` before the program is stopped (Ctrl-Z) and `resume` after it continues.
void on_stop_and_resume(exit_action stop, exit_action resume);

// Runs the exit actions now; each runs only once.
void run_exit_actions();

} // namespace linux_layer
