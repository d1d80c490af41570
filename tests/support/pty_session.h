// The real cf binary in a pseudo-terminal, driven by keystrokes.
#pragma once

#include "screen_model.h"

#include <chrono>
#include <functional>
#include <string>
#include <termios.h>
#include <vector>

class pty_session {
public:
    // Starts `program` with `args` on a fresh 24 x 80 pseudo-terminal.
    pty_session(const std::string &program, const std::vector<std::string> &args);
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
    // Reads whatever arrives for a while.
    void pump(std::chrono::milliseconds duration);
    // Waits for the program to end; returns its wait status, or -1 on time-out.
    int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10));

    const screen_model &screen() const { return screen_; }
    const std::string &output() const { return output_; }
    termios modes() const;
    pid_t pid() const { return pid_; }
    int master() const { return master_; }

private:
    bool read_some(int timeout_ms);

    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    screen_model screen_;
    std::string output_;
};
