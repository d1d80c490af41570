// Starts a program the tests run beside them (a browser, QEMU, a FUSE server)
// as a child process, as each of them wants it set up.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct child_setup {
    std::string output;     // standard output and error go to this file; empty: left as they are
    bool null_input = false; // standard input from /dev/null
    bool own_group = false;  // a process group of its own, so that it ends with all it started
    std::vector<std::pair<std::string, std::string>> environment; // set in the child
};

// The child's pid, or -1.  args[0] is looked up in PATH; 127 is its exit
// status when it cannot be run.
pid_t start_child(std::vector<std::string> args, const child_setup &setup = {});
