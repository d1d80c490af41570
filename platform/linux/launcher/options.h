// The launcher's options: they set up the platform, never the program.
#pragma once

#include "drives/drive_table.h"
#include "launcher/disk_types.h"
#include "reports/report_settings.h"
#include "terminal/terminal_modes.h"

#include <optional>
#include <string>

namespace linux_layer {

struct launch_options {
    std::optional<std::string> paths[26]; // by drive letter
    bool named[26] = {};                  // given on the command line, not built in
    char default_letter = 'A';
    screen_kind screen = screen_kind::ansi;
    bool help = false;
    bool version = false;
    bool demo = false; // simulated A: and B: where no path is named
    int retries = 0;   // tries of the floppy driver for the run; 0 leaves its settings alone
    disk_types types = classic_disk_types; // sizes of the disk types 0 and 1, in sectors
    report_settings reports;
    std::string error; // set when the options cannot be used
};

// Reads the command line.  Letters named here replace the built-in A: and B:.
launch_options parse_options(int argc, char **argv);

} // namespace linux_layer
