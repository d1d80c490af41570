// The Linux launcher: reads its options, sets up the stand-in for DOS, runs the program.
#include "cf.h"
#include "counted_read.h"
#include "exit_paths.h"
#include "disk_types.h"
#include "drive_setup.h"
#include "read_log.h"
#include "usage_text.h"
#include "terminal.h"

#include <cstdio>

int main(int argc, char **argv)
{
    linux_layer::launch_options options = linux_layer::parse_options(argc, argv);
    // A parse error wins over --help and --version, and goes to standard error with status 2.
    if (!options.error.empty()) {
        std::fprintf(stderr, "cf: %s (try cf --help)\n", options.error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(linux_layer::usage_text, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(linux_layer::version_text, stdout);
        return 0;
    }
    // Paths are checked only after --help and --version have returned, so those two work whatever
    // the paths are.
    std::string problem = linux_layer::check_paths(options);
    if (!problem.empty()) {
        std::fprintf(stderr, "cf: %s\n", problem.c_str());
        return 2;
    }

    problem = linux_layer::open_log(options);
    if (!problem.empty()) {
        std::fprintf(stderr, "cf: %s\n", problem.c_str());
        return 2;
    }

    // The last step that can refuse to start. It follows the log, so a log that can't be opened
    // ends the run before the retries are touched.
    problem = linux_layer::set_floppy_retries(options);
    if (!problem.empty()) {
        std::fprintf(stderr, "cf: %s\n", problem.c_str());
        return 2;
    }

    linux_layer::install_drives(options);
    linux_layer::set_disk_types(options.types);
    // Started after every check above, so their messages are printed before the terminal is set
    // up.
    linux_layer::start_terminal(options.screen);
    linux_layer::start_reports(options);
    command_loop();
    linux_layer::run_exit_actions();
    return 0;
}
