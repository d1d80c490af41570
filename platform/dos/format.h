// The formatted output the program uses, and nothing more: %c, %d and %s,
// with a field width and the '-' flag.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr std::uint16_t format_buffer_size = 128;

// Formats into `out` (at most `size` bytes, no terminating zero); returns the length.
std::uint16_t format_text(char *out, std::uint16_t size, const char *format, va_list args);
