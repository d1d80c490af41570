// A scan's lines of a log (scan_start ... scan_stop) into its scan_run,
// checked as strictly as a read's: every number within what cf writes,
// every key of the type cf gives it, counts that follow from the line
// before, sectors within the scan's range.
#pragma once

#include "review/scan_run.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace linux_layer {

// What is wrong with a scan line; the reader names the file and line.
struct scan_line_error {
    std::string why;
};

// Whether `event` is one of a scan's.
bool is_scan_event(const std::string &event);

// A scan_start at line `number`, its time `at` (`zone_offset_s` its stamp's).
scan_run scan_run_start(const nlohmann::json &line, std::size_t number, wall_time at, long zone_offset_s);

// Any other scan line of the run; refused after the stop.
void scan_run_line(scan_run &run, const std::string &event, const nlohmann::json &line, wall_time at);

} // namespace linux_layer
