// The Linux launcher: reads its options, sets up the stand-in for DOS, runs the program.
#include "cf.h"
#include "exit_paths.h"
#include "launcher.h"
#include "terminal.h"

#include <cstdio>

int main(int argc, char **argv)
{
    posix::launch_options options = posix::parse_options(argc, argv);
    // An error outranks --help and --version: `cf --help --bogus` prints the error and returns 2.
    if (!options.error.empty()) {
        std::fprintf(stderr, "cf: %s (try cf --help)\n", options.error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(posix::usage_text, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(posix::version_text, stdout);
        return 0;
    }
    std::string problem = posix::check_paths(options);
    if (!problem.empty()) {
        std::fprintf(stderr, "cf: %s\n", problem.c_str());
        return 2;
    }

    // Follows check_paths, so that a bad path is reported before any driver setting is touched,
    // and precedes start_terminal, so that a refusal is printed before the terminal is taken over.
    problem = posix::set_floppy_retries(options);
    if (!problem.empty()) {
        std::fprintf(stderr, "cf: %s\n", problem.c_str());
        return 2;
    }

    posix::install_drives(options);
    posix::start_terminal(options.screen);
    command_loop();
    posix::run_exit_actions();
    return 0;
}
