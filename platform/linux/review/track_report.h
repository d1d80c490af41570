// cf --report LOG of an alignment check (cf --scan --tracks --log): the
// sectors each listed track and head found, read after read, over time,
// as text and, with --svg, as a picture of one line a track and head.
#pragma once

#include "text/problem.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace linux_layer {

struct track_point {
    double seconds = 0; // since the first read the log names
    std::uint32_t found = 0;
};

struct track_history {
    std::uint32_t cylinder = 0, head = 0, sectors = 0;
    std::vector<track_point> reads; // in the log's order
};

struct track_log {
    char drive = '?';
    std::string path;
    double start = 0; // the epoch seconds of the first read
    std::vector<track_history> tracks; // in the order the log first names them
};

struct parsed_track_log {
    std::optional<track_log> log; // none: the log holds no read of listed tracks
    problem trouble;              // a line of them out of what cf writes
};

// The reads of listed tracks in a log's text, named `name` in the messages.
[[nodiscard]] parsed_track_log parse_track_log(const std::string &text, const std::string &name);

// The report's text, and the picture's.
std::string track_report(const track_log &log, const std::string &name);
std::string track_picture_svg(const track_log &log);

// cf --report for a log of listed tracks: its exit status, or none where
// the log at `path` holds no such read (it is then reported as any other).
std::optional<int> run_track_report(const std::string &path, const std::string *svg, std::FILE *out,
                                    std::FILE *err);

} // namespace linux_layer
