// The real cf binary in a pseudo-terminal, driven by keystrokes.
#pragma once

#include "screen_model.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// The state letter of process `pid` in /proc/PID/stat, or '?' when it is gone.
char process_state(pid_t pid);

class pty_session {
public:
    // Starts `program` with `args` on a fresh 24 x 80 pseudo-terminal, as the
    // session's leader; or, `stoppable`, as a job beside a shell-like parent
    // that passes on how it ended, so that a stop signal really stops it.
    pty_session(const std::string &program, const std::vector<std::string> &args, bool stoppable = false);
    ~pty_session();

    void send(const std::string &keys);
    // Closes the terminal's far end, as when a terminal window is closed.
    void hang_up();
    // Reads output until `done` holds for the screen, or the time runs out.
    bool wait_for(const std::function<bool(const screen_model &)> &done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads output until `text` has appeared in the raw output after `from`.
    bool wait_for_output(const std::string &text, std::size_t from = 0,
                         std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads whatever arrives for a while (for benchmarks; tests wait for states).
    void pump(std::chrono::milliseconds duration);
    // Waits for the program to end; returns its wait status, or -1 on time-out.
    // The modes stay readable after the end.
    int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // The terminal window takes another size (TIOCSWINSZ): the program is sent SIGWINCH.
    void resize(unsigned short rows, unsigned short columns);
    // The model forgets what the screen shows, as a terminal that clears on
    // a resize: only what the program sends from now on shows.
    void forget_screen() { screen_ = screen_model(); }

    const screen_model &screen() const { return screen_; }
    const std::string &output() const { return output_; }
    // The terminal's modes now, and as they were before the program started.
    termios modes() const;
    const termios &initial_modes() const { return initial_modes_; }
    // Reads output until `done` holds for the terminal's modes.
    bool wait_for_modes(const std::function<bool(const termios &)> &done,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Reads output until `done` holds for the program's state letter in /proc (R, S, T, ...).
    bool wait_for_state(const std::function<bool(char)> &done,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));
    pid_t pid() const { return pid_; }
    int master() const { return master_; }

private:
    bool read_some(int timeout_ms);

    int master_ = -1;
    pid_t pid_ = -1;   // the program
    pid_t child_ = -1; // the program, or the parent that runs it as a job
    bool reaped_ = false;
    termios initial_modes_{};
    screen_model screen_;
    std::string output_;
};
