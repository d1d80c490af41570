// The Linux launcher: reads its options, sets up the stand-in for DOS, runs the program.
#include "exits/exit_paths.h"
#include "launcher/drive_setup.h"
#include "launcher/options.h"
#include "launcher/read_keys.h"
#include "launcher/usage_text.h"
#include "reports/launched_read.h"
#include "reports/read_log.h"
#include "reports/read_reports.h"
#include "src/cf.h"
#include "terminal/terminal_modes.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>

namespace {

// Usage and set-up errors: nothing has been changed yet.
constexpr int refused_status = 2;

// A service manager or a shell (<&-) may start cf with standard input,
// output or error closed.  The next file opened would take that number: a
// drive read as keys, the log written as the screen.  /dev/null takes each
// closed one first, so a closed standard input is one at its end.
bool fill_closed_standard_streams()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace linux_layer;
    if (!fill_closed_standard_streams())
        return refused_status;
    launch_options options = parse_options(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "cf: %s (try cf --help)\n", options.error.c_str());
        return refused_status;
    }
    if (options.help || options.version) {
        std::fputs(options.help ? usage_text : version_text, stdout);
        return 0;
    }
    // Each check in turn, before the screen is drawn; the first refusal ends the launcher.
    using check = std::string (*)(const launch_options &);
    const check checks[] = {
        check_paths,
        [](const launch_options &o) { return open_log(o.reports.log_path, o.paths); },
        set_up_floppy_drives,
    };
    std::string problem;
    if (!options.reports.log_path.empty())
        problem = describe_run({version_number, argc, argv, options.types, options.retries});
    for (check each : checks)
        if (problem.empty())
            problem = each(options);
    if (!problem.empty()) {
        std::fprintf(stderr, "cf: %s\n", problem.c_str());
        return refused_status;
    }

    install_drives(options);
    start_terminal(options.screen);
    start_reports(options.reports);
    start_requested_read(options.requested_read);
    command_loop();
    run_exit_actions();
    // A read the launcher started tells how it went; an operator's session ends with 0.
    return options.requested_read.letter ? launched_read_verdict() : 0;
}
