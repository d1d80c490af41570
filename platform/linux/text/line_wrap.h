// Lines kept within a terminal's width, as a person would break them.
#pragma once

#include "text/report_text.h"

#include <cstddef>
#include <string_view>

namespace linux_layer {

// Adds `lines` to `out` with every line at most `width` columns: a longer one
// is broken at its last blank that fits, the rest going on the next line
// indented `indent` columns more than the line's own blanks at its start.
// Blanks at a break are dropped; a word longer than a line is cut where the
// line ends.  No allocation, for the reports' signal-handler paths.
void add_wrapped(report_text &out, std::string_view lines, std::size_t width, std::size_t indent);

} // namespace linux_layer
