// Everything the program puts on the screen goes out through here, in program order.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace linux_layer {

// From now on the program's VT52 bytes are translated for an ANSI terminal, or not.
void translate_for_ansi(bool on);

// True when the program's VT52 bytes are translated for an ANSI terminal.
bool translating();

// Writes all the bytes to `fd`, through interruptions.  On the way out for a
// signal only what the descriptor takes at once: nobody may be reading it.
void write_all(int fd, const char *bytes, std::size_t length);

// Writes the bytes to standard output as they are, all of them.
void write_raw(const char *bytes, std::size_t length);

// Writes the program's screen bytes, translated where the terminal needs it
// (256 of them at a time).
void write_screen(const char *bytes, std::size_t length);

// The program's formatted text, as write_screen writes it.
void print_screen(const char *format, va_list args);

// Gives back a sequence left unfinished by the translation.
void flush_translation();

// Draws the whole screen again, as the program left it (after Ctrl-Z and fg).
void redraw_screen();

} // namespace linux_layer
