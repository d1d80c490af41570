// The summary on standard error with its wrapped lines joined again, for
// tests that look for what one line says, wherever it was broken.
#pragma once

#include <regex>
#include <sstream>
#include <string>

// A line indented 4 or more that is no row of the sector map goes on the
// line before it, broken at a blank.  Lines end in "\n", a terminal's too.
inline std::string unwrapped_summary(const std::string &summary)
{
    static const std::regex map_row(" {3,}\\d+ [-.sxX?]+");
    std::istringstream lines(summary);
    std::string joined;
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with('\r')) // a terminal's line end
            line.pop_back();
        bool continued = line.starts_with("    ") && !std::regex_match(line, map_row) && !joined.empty();
        if (continued) {
            joined.back() = ' ';
            joined += line.substr(line.find_first_not_of(' '));
        } else {
            joined += line;
        }
        joined += '\n';
    }
    if (!summary.empty() && summary.back() != '\n' && !joined.empty())
        joined.pop_back();
    return joined;
}
