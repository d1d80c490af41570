// The times of a run log: the ISO 8601 stamps cf writes ("2026-12-22T17:35:53.796+01:00"),
// read back to the instant with the zone offset of the machine that wrote
// them, and written again as the reports show them.
#pragma once

#include "clock/clocks.h"

#include <chrono>
#include <optional>
#include <string>

namespace linux_layer {

struct log_time {
    wall_time instant;
    long zone_offset_s; // of the writer's local time
};

// Null when `text` is no such stamp (fractions of a second and "Z" are optional).
std::optional<log_time> parse_log_time(const std::string &text);

std::string clock_text(wall_time at, long zone_offset_s); // 17:35:53
std::string date_text(wall_time at, long zone_offset_s);  // 2026-12-22
std::string stamp_text(wall_time at, long zone_offset_s); // the ISO stamp, to the millisecond
std::string zone_text(long zone_offset_s);                // +01:00
std::string span_text(std::chrono::nanoseconds length);   // 4.2 s, 17 min 22 s, 3 h 05 min

} // namespace linux_layer
