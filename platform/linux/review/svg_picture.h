// cf --report LOG... --svg FILE|-: a picture of each continuous read, to look at
// rather than read.  Self-contained SVG: an opaque background, no script, no
// font or file from outside.  Each interval of the timeline strip is a mark
// with an id ("read1-interval4") and its start in data-start.
#pragma once

#include "review/log_contents.h"

#include <cstdint>
#include <string>
#include <vector>

namespace linux_layer {

// `log` as read with its pictures' timelines (read_log_file's `picture`).
std::string svg_picture(const log_contents &log, const std::string &log_name);

// Several logs, a section each, in the order given.
std::string svg_picture(const std::vector<named_log> &logs);

// The colour of an interval or a sector by its failure class: none, under
// 1 %, under 10 %, under 50 %, 50 % and more, every pass, each its own as
// the legend names it; grey for no pass at all.
std::string failure_colour(std::uint64_t failed, std::uint64_t passes);

} // namespace linux_layer
