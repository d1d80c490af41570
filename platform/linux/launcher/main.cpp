// The Linux launcher: reads its options, sets up the stand-in for DOS, runs the program.
#include "exits/exit_paths.h"
#include "launcher/descriptor_room.h"
#include "launcher/drive_options.h"
#include "launcher/options.h"
#include "launcher/read_keys.h"
#include "launcher/standard_streams.h"
#include "launcher/usage_text.h"
#include "platform/shared/dos_codes.h"
#include "reports/launched_read.h"
#include "reports/read_reports.h"
#include "reports/run_log.h"
#include "review/report_main.h"
#include "src/cf.h"
#include "terminal/terminal_modes.h"
#include "text/printable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    using namespace linux_layer;
    // Before anything opens a file that would take the place of one of them.
    if (!open_missing_standard_streams()) {
        std::fputs("cf: /dev/null cannot be opened for the closed standard streams\n", stderr);
        return dos::exit_status::refused;
    }
    launch_options options = parse_options(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "cf: %s (try cf --help)\n", printable(options.error).c_str());
        return dos::exit_status::refused;
    }
    if (options.help || options.version) {
        // The text is all that was asked for: when it cannot be written (a full disk), say so.
        if (std::fputs(options.help ? usage_text : version_text, stdout) < 0 || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "cf: the %s could not be written: %s\n", options.help ? "help text" : "version",
                         std::strerror(errno));
            return dos::exit_status::refused;
        }
        return dos::exit_status::success;
    }
    // A log read back touches no drive and no terminal.
    if (!options.report_path.empty())
        return run_report(options.report_path, options.svg_path.empty() ? nullptr : &options.svg_path);
    // Each check in turn, before the screen is drawn; the first refusal ends the launcher.
    using check = std::string (*)(const launch_options &);
    const check checks[] = {
        check_descriptor_room,
        [](const launch_options &o) { return check_paths(drive_settings_of(o)); },
        [](const launch_options &o) { return check_log(o.reports.log_path, o.paths).why; },
        set_up_floppy_drives_for,
        // Last: a run that any check refuses leaves no log file behind.
        [](const launch_options &o) { return open_log(o.reports.log_path, o.paths).why; },
    };
    std::string problem;
    if (!options.reports.log_path.empty())
        problem = describe_run({version_number, argc, argv, options.types, options.retries});
    for (check each : checks)
        if (problem.empty())
            problem = each(options);
    if (!problem.empty()) {
        std::fprintf(stderr, "cf: %s\n", printable(problem).c_str());
        return dos::exit_status::refused;
    }

    if (std::string why = install_drives(drive_settings_of(options)); !why.empty()) {
        std::fprintf(stderr, "cf: %s\n", printable(why).c_str());
        return dos::exit_status::refused;
    }
    std::fputs(unusable_drives_note().c_str(), stderr);
    start_terminal(options.screen);
    start_reports(options.reports);
    start_requested_read(options.requested_read);
    command_loop();
    run_exit_actions();
    // A read the launcher started tells how it went; an operator's session ends with 0.
    return options.requested_read.letter ? launched_read_verdict() : dos::exit_status::success;
}
