// The keyboard: keys from standard input (from the terminal, or from a file
// or pipe in a scripted run), and the line of a typed number.  A byte is a
// key; from a terminal, a key that sends an escape sequence (an arrow, Home,
// End, a function key) is the DOS extended key it is: two keys, 0 and the
// key's scan code, as DOS gives it; a sequence that names no such key is
// none at all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linux_layer {

// True while a key waits; never waits for one (after a terminal's ESC only
// the moment its sequence may take).  The end of input is one more key, Q,
// unless end_of_input_is_a_key(false).
bool key_ready();

// A continuous read begins: its first key check asks the kernel, so that a
// key already waiting runs no pass; the checks after it ask only once a
// byte may have come (a thread watches standard input, key_watch.h).
void begin_key_checks_of_a_read();

// Waits for one key and returns it; at the end of input, Q, or, when the end
// is no key, nothing until a signal ends the program.
std::uint8_t next_key();

// Keys as if typed ahead of every key from standard input: key_ready,
// next_key and the typed number take them first, in order.  A number's line
// ends with '\n' and is echoed as the terminal would echo it.  Appends to
// what is still waiting; false, with nothing taken, when there is no room
// for all of `length`.  No allocation: the hot loop of a read may call it.
bool preload_keys(const char *keys, std::size_t length);

// Whether the end of standard input counts as the key Q (as when a script of
// keys ends) or is no key at all.
void end_of_input_is_a_key(bool is_a_key);

// For a read that must run to its limit: only a terminal's keys may stop it.
// Standard input that is no terminal (a file, a pipe, /dev/null) is not read
// at all, and the end of input is no key.
void keys_from_a_terminal_only();

// Whether the terminal is a VT52, whose cursor and PF keys send ESC and one
// letter; ANSI terminals' CSI and SS3 sequences are known either way.
void keys_from_vt52(bool vt52);

// Shows a key on the screen as it is echoed.
void echo_key(std::uint8_t key);

// Reads one typed line and converts the number at its start into `value`,
// which keeps what it held when there is none.  An escape sequence is no
// part of a line: it is refused whole.
void read_typed_number(std::uint16_t &value);

// The visible form of a key: printable ASCII as it is, control bytes as ^X,
// bytes above 127 as M- and their low form, so that an echo never starts an
// escape sequence on the terminal.  Writes at most 4 bytes; returns how many.
std::size_t visible_key(unsigned char key, char *out);

} // namespace linux_layer
