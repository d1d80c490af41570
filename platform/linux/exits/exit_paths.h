// Whatever the program changed outside itself (the floppy driver's settings,
// the terminal) is put back on every way out, and given back and taken again
// around a stop (Ctrl-Z).
#pragma once

namespace linux_layer {

using exit_action = void (*)();

// The order in which the way out puts things back.  The driver's settings
// come first: they outlive the process, while a terminal that nobody reads
// may not take the bytes that restore it.  Reports come last, on the
// terminal as the user had it.
enum class exit_phase { driver, terminal, report };

// The actions a phase has room for.  Today a phase holds two at most.
constexpr int exit_action_room = 8;

// Runs `action` on every way out, in its phase; within a phase, the last
// registered first, as a stack unwinds.  Each action must be safe to run
// from a signal handler, and must not block.  One action more than the
// phase has room for ends the program (SIGABRT), naming the phase.
void on_every_exit(exit_action action, exit_phase phase);

// Runs `stop` before the program is stopped (Ctrl-Z) and `resume` after it
// continues: the stops the last registered first, the resumes the first
// registered first, so the pair registered first is nearest the stop.  Room
// for stop_action_room pairs; one more ends the program (SIGABRT).
constexpr int stop_action_room = 4;
void on_stop_and_resume(exit_action stop, exit_action resume);

// Runs the exit actions that have not run, each once, whoever runs it: the
// program, or a handler.  An ending signal that comes meanwhile waits until
// they are done, then ends the program by that signal.
void run_exit_actions();

// True while the exit actions, or the give-back before Ctrl-Z, run in a
// signal handler, and after an ending signal held for the orderly way out:
// the terminal may then have nobody reading it, and a write that waits for
// room would never return.
bool exiting_from_signal();

} // namespace linux_layer
