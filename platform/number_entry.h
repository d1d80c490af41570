// The numeric entry, alike on every platform: the number at the start of one
// typed line.  Freestanding: no library.
#pragma once

#include <cstddef>
#include <cstdint>

// Converts the unsigned decimal number at the start of `line` (after blanks,
// with an optional '+') into `value`, as "%u" would, and ignores the rest.
// A number beyond 65535 becomes 65535.  Returns false, leaving `value` alone,
// when the line holds no number; a minus sign is no number.
bool parse_number(const char *line, std::size_t length, std::uint16_t &value);

// Reads one line through `next_byte(unsigned char &)`, which answers false at
// the end of input, and converts it with parse_number.  Only the start of the
// line matters; the rest is read and dropped, so that nothing typed here is
// met again by a later entry.
template <class next_byte_fn>
void read_number_line(next_byte_fn next_byte, std::uint16_t &value)
{
    char line[32];
    std::size_t length = 0;
    unsigned char byte;
    while (next_byte(byte) && byte != '\n')
        if (length < sizeof line)
            line[length++] = static_cast<char>(byte);
    parse_number(line, length, value);
}
