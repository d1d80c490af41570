// cf --report LOG: the text, per continuous read of the log.
#pragma once

#include "review/log_contents.h"

#include <chrono>
#include <string>

namespace linux_layer {

std::string log_report(const log_contents &log, const std::string &log_name);

// "a second", "10 s", "an hour", "6 h": the interval of a timeline.
std::string step_text(std::chrono::nanoseconds step);

// "12.3%", of `part` in `whole`.
std::string percent_text(std::uint64_t part, std::uint64_t whole);

// " (C41 H1 S7)", the place of a sector where the geometry is known, else "".
std::string place_text(const continuous_read &read, std::uint32_t sector);

// "B: sectors 1500-1509 (C41 H1 S7-C41 H1 S16)".
std::string run_text(const continuous_read &read);

} // namespace linux_layer
