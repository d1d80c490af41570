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

} // namespace linux_layer
