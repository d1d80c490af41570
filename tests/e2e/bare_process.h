// cf started without a terminal, with its standard streams and its limit of
// open files exactly as a test sets them, and nothing else open.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct bare_streams {
    bool keys = true;        // standard input a pipe the test writes keys into; else closed
    std::string out = "";    // standard output appended to this file; empty: closed
    std::string err = "";    // standard error likewise
    long open_files = 0;     // RLIMIT_NOFILE for cf; 0 leaves it as it is
};

class bare_process {
public:
    bare_process(const std::string &program, const std::vector<std::string> &args, const bare_streams &streams);
    ~bare_process();

    void send(const std::string &keys);
    // Closes standard input: the end of the keys.
    void end_keys();
    // The wait status, or -1 when it has not ended in time.
    int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // What descriptor `fd` of the process is open on, as /proc shows it; "" when closed.
    std::string descriptor(int fd) const;
    // Waits until the process holds a descriptor open on `path`.
    bool wait_for_open(const std::string &path, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int keys_ = -1;
    bool reaped_ = false;
};
