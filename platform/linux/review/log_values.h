// The values of a log line as the report reads them: a key named in a
// message, a field that is there and not null, a count as cf writes one.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace linux_layer {

// A key as the messages name it: "passes".
std::string quoted(const char *name);

// The field `name` of `object`; null where it is missing or null.
const nlohmann::json *find(const nlohmann::json &object, const char *name);

// A count as cf writes one: a whole number from 0, below 2^63; none for a
// negative number, a fraction or anything else.
std::optional<std::uint64_t> as_count(const nlohmann::json &value);

// `text` as the report may show it: each byte of no printable character (a
// control byte, a broken UTF-8 sequence, U+202E that turns a line around)
// made '?', so that no text from a log sends a terminal an escape.
std::string shown_text(std::string text);

} // namespace linux_layer
