// The Linux launcher: reads its options, sets up the stand-in for DOS, runs the program.
#include "exits/exit_paths.h"
#include "launcher/drive_setup.h"
#include "launcher/options.h"
#include "launcher/usage_text.h"
#include "reports/read_log.h"
#include "reports/read_reports.h"
#include "src/cf.h"
#include "terminal/terminal_modes.h"

#include <cstdio>
#include <string>

namespace {

// Usage and set-up errors: nothing has been changed yet.
constexpr int refused_status = 2;

} // namespace

int main(int argc, char **argv)
{
    using namespace linux_layer;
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
    for (check each : checks) {
        std::string problem = each(options);
        if (!problem.empty()) {
            std::fprintf(stderr, "cf: %s\n", problem.c_str());
            return refused_status;
        }
    }

    install_drives(options);
    std::fputs(unusable_drives_note().c_str(), stderr);
    start_terminal(options.screen);
    start_reports(options.reports);
    command_loop();
    run_exit_actions();
    return 0;
}
