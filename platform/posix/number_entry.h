// The numeric entry's conversion: the number at the start of a typed line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace posix {

// Converts the unsigned decimal number at the start of `line` (after blanks,
// with an optional '+') into `value`, as "%u" would, and ignores the rest.
// A number beyond 65535 becomes 65535.  Returns false, leaving `value` alone,
// when the line holds no number; a minus sign is no number.
bool parse_number(const char *line, std::size_t length, std::uint16_t &value);

} // namespace posix
