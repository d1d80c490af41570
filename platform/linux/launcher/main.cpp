// The Linux launcher: reads its options, sets up the stand-in for DOS, runs the program.
#include "drives/absent_node.h"
#include "drives/drive_setup.h"
#include "exits/exit_paths.h"
#include "launcher/descriptor_room.h"
#include "launcher/drive_options.h"
#include "launcher/options.h"
#include "launcher/out_of_memory.h"
#include "launcher/read_clipping.h"
#include "launcher/read_keys.h"
#include "launcher/standard_streams.h"
#include "launcher/usage_text.h"
#include "platform/shared/dos_codes.h"
#include "reports/launched_read.h"
#include "reports/log_writer.h"
#include "reports/read_reports.h"
#include "reports/run_log.h"
#include "review/report_main.h"
#include "src/cf.h"
#include "terminal/key_wait.h"
#include "terminal/terminal_modes.h"
#include "text/printable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <unistd.h>

int main(int argc, char **argv)
{
    using namespace linux_layer;
    end_on_out_of_memory();
    // Before anything opens a file that would take the place of one of them.
    if (problem refused = open_missing_standard_streams()) {
        std::fprintf(stderr, "cf: %s\n", refused.why.c_str());
        return dos::exit_status::refused;
    }
    launch_options options = parse_options(argc, argv);
    if (options.error) {
        std::fprintf(stderr, "cf: %s (try cf --help)\n", printable(options.error.why).c_str());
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
    if (!options.report_paths.empty())
        return run_report({options.report_paths, options.svg_path, options.report_json});
    // A scan opens and checks only the drive it scans.
    if (options.scan.letter)
        for (int i = 0; i < drive_letters; ++i)
            if (i != letter_index(options.scan.letter)) {
                options.paths[i].reset();
                options.named[i] = false;
            }
    // Each step in turn, before the screen is drawn; the first problem ends the launcher.
    drive_settings settings = drive_settings_of(options);
    if (options.scan.letter)
        settings.default_letter = options.scan.letter;
    const std::function<problem()> steps[] = {
        [&] {
            return options.reports.log_path.empty()
                       ? problem{}
                       : describe_run({version_number, argc, argv, options.types, options.retries});
        },
        [&] { return check_descriptor_room(options); },
        [&] { return check_paths(settings); },
        [&] { return check_log(options.reports.log_path, options.paths); },
        [&] { return set_up_floppy_drives_for(options); },
        // Last of the checks: a run that any of them refuses leaves no log file behind.
        [&] { return open_log(options.reports.log_path, options.paths); },
        [&] { return install_drives(settings); },
    };
    for (const std::function<problem()> &step : steps)
        if (problem refused = step()) {
            std::fprintf(stderr, "cf: %s\n", printable(refused.why).c_str());
            return dos::exit_status::refused;
        }
    // From here on a stalled log holds up only its writer, never the read.
    if (int error = start_log_writer(); error == ENOMEM) {
        out_of_memory();
    } else if (error != 0) {
        std::fprintf(stderr, "cf: --log %s: no process to write it: %s\n", printable(options.reports.log_path).c_str(),
                     std::strerror(error));
        return dos::exit_status::refused;
    }

    if (options.scan.letter)
        return run_scan(options.scan, options.reports, options.screen);
    std::fputs(unusable_drives_note().c_str(), stderr);
    std::fputs(absent_drives_note(settings).c_str(), stderr);
    // A key cuts short the wait of a pass on a drive that is not there.
    wait_on_absent_nodes_with(wait_for_key);
    // A screen shows the numbers the menu took; without one, they are said here.
    if (!isatty(STDOUT_FILENO))
        std::fputs(read_clipping_note(options.requested_read, options.types).c_str(), stderr);
    start_terminal(options.screen);
    start_reports(options.reports);
    start_requested_read(options.requested_read);
    command_loop();
    run_exit_actions();
    // A read the launcher started tells how it went; an operator's session ends with 0.
    return options.requested_read.letter ? launched_read_verdict() : dos::exit_status::success;
}
