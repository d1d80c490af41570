// The numeric entry, alike on every platform: the number at the start of one
// typed line.  Freestanding: no library.
#pragma once

#include <cstddef>
#include <cstdint>

// Converts a line one character at a time, as "%u" would: blanks, an optional
// '+', then digits; whatever follows is ignored.  A number beyond 65535
// becomes 65535; a minus sign is no number.  However long the line, nothing
// of it needs to be kept.
class number_scanner {
public:
    void feed(char c);
    // Stores the number in `value` and returns true, or returns false and
    // leaves `value` alone when the line held no number.
    bool result(std::uint16_t &value) const;

private:
    enum class phase : unsigned char { blanks, sign, digits, done } phase_ = phase::blanks;
    bool any_digit_ = false;
    std::uint32_t number_ = 0;
};

// Converts the number at the start of `line` into `value`, as number_scanner does.
bool parse_number(const char *line, std::size_t length, std::uint16_t &value);

// Reads one line through `next_byte(unsigned char &)`, which answers false at
// the end of input, and converts it.  The whole line is read, so that nothing
// typed here is met again by a later entry.
template <class next_byte_fn>
void read_number_line(next_byte_fn next_byte, std::uint16_t &value)
{
    number_scanner scanner;
    unsigned char byte;
    while (next_byte(byte) && byte != '\n')
        scanner.feed(static_cast<char>(byte));
    scanner.result(value);
}
