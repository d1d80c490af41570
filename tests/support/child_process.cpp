/*
 * Forks and turns the child into the program: process group, output, input and environment change
 * between fork and exec, so the caller's own stay untouched.
 */
#include "child_process.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

pid_t start_child(std::vector<std::string> args, const child_setup &setup)
{
    pid_t pid = fork();
    if (pid != 0) {
        if (pid > 0 && setup.own_group)
            setpgid(pid, pid); // as the child does: whichever runs first
        return pid;
    }
    if (setup.own_group)
        setpgid(0, 0);
    if (!setup.output.empty()) {
        int out = open(setup.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
    }
    if (setup.null_input)
        dup2(open("/dev/null", O_RDONLY), 0);
    for (const auto &[name, value] : setup.environment)
        setenv(name.c_str(), value.c_str(), 1);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit leaves alone the exit handlers and the unwritten stdio buffers that the child copied
    // from its parent.
    _exit(127);
}
