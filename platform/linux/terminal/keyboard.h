// The keyboard: keys from standard input, one byte each (from the terminal,
// or from a file or pipe in a scripted run), and the line of a typed number.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linux_layer {

// True while a key waits; never blocks.  The end of input is one more key, Q.
bool key_ready();

// Waits for one key and returns it; at the end of input, Q.
std::uint8_t next_key();

// Shows a key on the screen as it is echoed.
void echo_key(std::uint8_t key);

// Reads one typed line and converts the number at its start into `value`,
// which keeps what it held when there is none.
void read_typed_number(std::uint16_t &value);

// The visible form of a key: printable ASCII as it is, control bytes as ^X,
// bytes above 127 as M- and their low form, so that an echo never starts an
// escape sequence on the terminal.  Writes at most 4 bytes; returns how many.
std::size_t visible_key(unsigned char key, char *out);

} // namespace linux_layer
