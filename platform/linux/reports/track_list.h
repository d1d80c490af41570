// The cylinders an alignment check reads in turn (cf --scan --tracks LIST
// [--head 0|1]): numbers and ranges such as "0,40,79" or "0-3", and the
// head, or both.  The map records it, so that it resumes only with the same.
#pragma once

#include "text/problem.h"
#include "text/report_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace linux_layer {

struct track_list {
    static constexpr std::uint32_t most_cylinder = 65535;
    // Of cylinders and ranges, as format_cylinders writes them: a map's
    // header holds the list on one line.
    static constexpr std::size_t most_entries = 1000;

    std::vector<std::uint32_t> cylinders; // in the order given, each once
    int head = -1;                        // 0 or 1; -1: both heads

    bool operator==(const track_list &) const = default;
};

struct parsed_track_list {
    track_list list;
    problem trouble; // why the text is no list, without the option's name
};

// "0,40,79", "0-3", "0-3,40": cylinders from 0 to most_cylinder, each once,
// no range backwards, at most most_entries of them and their ranges (runs
// of three or more rising by one; "0-1" is two).
[[nodiscard]] parsed_track_list parse_track_list(std::string_view text);

// The cylinders as parse_track_list reads them back, runs of three or more
// rising by one as ranges.  No allocation: a signal handler saves the map.
void format_cylinders(const track_list &list, report_text &text);

} // namespace linux_layer
