// The launcher's options: they set up the platform, never the program.
#pragma once

#include "drives/drive_table.h"
#include "launcher/disk_types.h"
#include "reports/launched_read.h"
#include "reports/report_settings.h"
#include "scan/scan_run.h"
#include "terminal/terminal_modes.h"
#include "text/problem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace linux_layer {

// --read and what goes with it: a continuous read started by typing the
// menu keys, so that the program's own range rules apply.
struct read_request {
    char letter = 0;                    // 'A' or 'B'; 0: no --read, the operator starts every read
    char side = 0;                      // '0' or '1' with --side; 0: no side key is typed
    std::uint16_t first_sector = 0;
    std::optional<std::uint16_t> count; // typed only when given
    read_limits limits;                 // --passes, --for
    std::string text;                   // the --read value as given, for what is said of it
};

struct launch_options {
    std::optional<std::string> paths[drive_letters]; // by drive letter
    bool named[drive_letters] = {};                   // given on the command line, not built in
    char default_letter = 'A';
    screen_kind screen = screen_kind::ansi; // as TERM names it, or --terminal
    bool help = false;
    bool version = false;
    bool demo = false; // simulated A: and B: where no path is named
    int retries = 0;   // tries of the floppy driver for the run; 0 leaves its settings alone
    disk_types types = classic_disk_types; // sizes of the disk types 0 and 1, in sectors
    bool per_sector = false;               // a pass reads on after a medium error
    report_settings reports;
    read_request requested_read;
    std::vector<std::string> report_paths; // --report LOG [LOG...]: read run logs back instead of testing
    std::string svg_path;    // --svg FILE|-: with --report, draw them too
    bool report_json = false; // --json: with --report, the report as JSON
    scan_request scan;       // --scan and --map: a whole-disk scan instead of the menu
    std::optional<int> track_head; // --head 0|1, the one head --tracks reads
    problem error; // why the options cannot be used
};

// Reads the command line.  Letters named here replace the built-in A: and B:.
// The screen mode is the one TERM names unless --terminal says otherwise.
launch_options parse_options(int argc, char **argv);

// What --scan names: the drive, and the range when given.
struct scan_target {
    char letter = 0;
    std::optional<std::uint64_t> first, count;
};

// LETTER[:FIRST[+COUNT]], the numbers 64-bit, COUNT from 1; none when it is not that.
std::optional<scan_target> parse_scan_target(std::string_view text);

// The screen mode for a terminal of type `term` (TERM; may be null): VT52
// for the VT52 and its variants (vt52, vt52-basic, ...), ANSI for the rest.
screen_kind screen_for_term(const char *term);

} // namespace linux_layer
