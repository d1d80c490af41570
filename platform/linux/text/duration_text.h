// A length of time as people write it on a command line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace linux_layer {

// Whole seconds from `least_s` to `most_s`, written as a plain number of
// seconds or as hours, minutes and seconds, each a number and its letter,
// in that order, each at most once: 90s, 45m, 8h, 1h30m, 2h5m30s, 1h90m.
// Nothing for any other text, or a time outside the range.
std::optional<std::chrono::seconds> parse_duration(std::string_view text, std::uint64_t least_s,
                                                   std::uint64_t most_s);

} // namespace linux_layer
