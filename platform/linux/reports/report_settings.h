// What the launcher asks of the reports beside the screen; none of it
// changes what the program shows.
#pragma once

#include <string>

namespace linux_layer {

// When the terminal's bell rings.
enum class beep_on { never, failure, change };

struct report_settings {
    bool quiet = false;       // no summary on standard error at the end
    std::string log_path;     // JSON Lines of every continuous read; empty: no log
    bool status_line = false; // counts on row 23 of an ANSI terminal
    bool title = false;       // the same counts in the terminal's title
    beep_on beep = beep_on::never;
};

} // namespace linux_layer
