// The launcher's options: they set up the platform, never the program.
#pragma once

#include "terminal.h"

#include <optional>
#include <string>

namespace posix {

struct launch_options {
    std::optional<std::string> paths[26]; // by drive letter
    bool named[26] = {};                  // given on the command line, not built in
    char default_letter = 'A';
    screen_kind screen = screen_kind::ansi;
    bool help = false;
    bool version = false;
    bool demo = false; // simulated A: and B: where no path is named
    int retries = 0;   // tries of the floppy driver for the run; 0 leaves its settings alone
    std::string error; // set when the options cannot be used
};

// Reads the command line.  Letters named here replace the built-in A: and B:.
launch_options parse_options(int argc, char **argv);

// Checks each path named on the command line before the screen is drawn:
// it must exist, be an image file or a block device, and open for reading
// (a drive without a disk is fine).  Returns the reason when one fails.
std::string check_paths(const launch_options &options);

// Fills the drive table from the options.
void install_drives(const launch_options &options);

// Sets the floppy driver's tries for every floppy drive in the table, for the
// run; they are put back on every way out.  Returns the reason when refused.
std::string set_floppy_retries(const launch_options &options);

extern const char usage_text[];
extern const char version_text[];

} // namespace posix
