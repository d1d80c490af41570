// Shared pieces of the end-to-end tests: the binary, images, screen checks.
#pragma once

#include "support/host.h"
#include "support/pty_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

inline const std::string cf_binary = CF_BINARY;

// The exit status in a wait status; -1 (and a failed expectation) where
// the process did not exit.
int exit_status(int wait_status);

// cf run to its end with `args` (words of a shell command line, quoted as
// the caller needs), without a terminal: standard input /dev/null, its
// output and messages into `dir`'s files "out" and "err".  A run that has
// not ended in a minute is killed.
struct finished_run {
    int status; // the exit status; -1 where cf did not exit
    std::string err;
};
finished_run run_cf(const scratch_dir &dir, const std::string &args);

inline const std::string start_status = "    Test Drive = B  Sector = 0    Side = 0   Number Sectors To Read = 1";

// A scratch image file of `sectors` sectors, removed at the end of the test.
// cf never writes to a disk: at the end of the test the image must hold the
// same bytes, with the same modification time, as when it was made.
class scratch_image {
public:
    explicit scratch_image(std::size_t sectors);
    ~scratch_image();
    const std::string &path() const { return path_; }
    // For a test that changes the image itself: what it now holds is what must stay.
    void remember();

private:
    std::string path_;
    std::string sha256_;
    long long mtime_ns_ = 0;
};

std::string sha256_of(const std::string &path);

// The access mode (O_RDONLY, O_WRONLY, O_RDWR) of every descriptor of process
// `pid` that is open on `path`.
std::vector<int> access_modes(pid_t pid, const std::string &path);

// Whether process `pid` is blocked reading its standard input: it has taken
// every key that reached it and waits for the next.  (A process state of S
// alone may also be a write waiting for the terminal's lock.)
bool waiting_for_a_key(pid_t pid);

// How many read calls process `pid` has made, from /proc/PID/io.
long reads_made(pid_t pid);

// Whether every byte cf has written has been read from the terminal: the
// bytes written (/proc/PID/io) and the bytes read, less the carriage return
// the terminal's output processing puts before each newline.
bool all_output_read(const pty_session &cf);

// Reads output until cf waits for its next key with all its output shown,
// as a person typing one key at a time sees it.
inline bool until_waiting_for_a_key(pty_session &cf)
{
    return cf.wait_for([&](const screen_model &) { return waiting_for_a_key(cf.pid()) && all_output_read(cf); });
}

// Runs cf with `args`, waits for the first prompt.
inline bool started(pty_session &cf)
{
    return cf.wait_for([](const screen_model &s) { return s.row(20) == "Enter Choice..."; });
}

// Presses a key at the prompt and waits for the next prompt.
inline bool command(pty_session &cf, const std::string &key)
{
    std::size_t from = cf.output().size();
    cf.send(key);
    return cf.wait_for_output("\rEnter Choice... ", from);
}

// Types `number` and Enter at the prompt that `key` (S or N) brings, and
// waits for the command prompt again.
inline bool enter_number(pty_session &cf, const std::string &key, const std::string &number)
{
    bool first = key == "S" || key == "s";
    std::string prompt = first ? "Enter Beginning Sector...." : "Enter Number Of Sectors To Read....";
    cf.send(key);
    if (!cf.wait_for([&](const screen_model &s) { return s.row(20) == prompt; }))
        return false;
    cf.send(number + "\r");
    return cf.wait_for([](const screen_model &s) { return s.row(20) == "Enter Choice..."; });
}

inline std::string status_line(int drive, int sector, int side, int count)
{
    return "    Test Drive = " + std::string(1, static_cast<char>('A' + drive - 1)) + "  Sector = " +
           std::to_string(sector) + "    Side = " + std::to_string(side) +
           "   Number Sectors To Read = " + std::to_string(count);
}

// The output of one pass as cf writes it: the text padded to 30 columns between carriage returns.
inline std::string outcome_bytes(const std::string &text)
{
    return "\r" + text + std::string(30 - text.size(), ' ') + "\r";
}

// cf in a pseudo-terminal with standard error going to `err`, so that the
// terminal shows standard output alone.  `stoppable`: as a job, so that
// Ctrl-Z really stops it.
std::unique_ptr<pty_session> start_cf(const std::vector<std::string> &args, const std::string &err,
                                      bool stoppable = false);

// The outcome lines after `from`, in order: "" for a blank line, else the text.
std::vector<std::string> outcome_lines(const std::string &output, std::size_t from);

struct split_run {
    std::string before, after;
    std::vector<std::string> outcomes;
};

// The output around the passes of the one continuous read: what comes
// before, the outcome lines, what comes after; nothing else between.
split_run split(const std::string &output);

// How often process `pid` has gone to sleep: it rises by one each time the
// process has woken, done what woke it, and waits again.
long voluntary_switches(pid_t pid);

// Presses R and waits for the first pass that read.
inline bool reading(pty_session &cf)
{
    std::size_t from = cf.output().size();
    cf.send("R");
    return cf.wait_for_output(outcome_bytes(""), from);
}

// Whether this machine can set up loop devices at all.
bool loop_devices_available();

// A loop device over `file` (read-only with direct I/O unless `options`
// say otherwise), or "" when none could be set up.
std::string attach_loop_device(const std::string &file, const std::string &options = "--read-only --direct-io=on");

