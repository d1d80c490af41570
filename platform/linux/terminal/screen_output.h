// Everything the program puts on the screen goes out through here, in program
// order: in VT52 mode every byte as written, before the call returns; in ANSI
// mode through the shadow screen, painted with writes that never wait, and
// whole before every blocking read of the keyboard.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace linux_layer {

struct screen_picture;

// From now on the program's screen is painted for an ANSI terminal, or its
// VT52 bytes go out as they are.
void translate_for_ansi(bool on);

// True when the program's screen is painted for an ANSI terminal.
bool translating();

// Writes all the bytes to `fd`, through interruptions.  On the way out for a
// signal only what the descriptor takes at once: nobody may be reading it.
void write_all(int fd, const char *bytes, std::size_t length);

// Writes the bytes to standard output as they are, all of them; in ANSI
// mode after the rest of a painting under way.
void write_raw(const char *bytes, std::size_t length);

// Writes the program's screen bytes: as they are in VT52 mode, into the
// shadow screen in ANSI mode.
void write_screen(const char *bytes, std::size_t length);

// The program's formatted text, as write_screen writes it.
void print_screen(const char *format, va_list args);

// ANSI mode: paints what has changed, as far as the terminal takes it now,
// at most sixty times a second.  For every key check.
void show_screen();

// Whether standard output is the terminal start_terminal took: where a screen shows at all.
bool screen_on_terminal();

// A screen of the Linux layer's own (the scan's) in place of the program's,
// where standard output is the terminal: `picture` is copied, and painted
// as the program's screen is, in either mode, as far as the terminal takes
// it now; below 80 x 24 the note shows instead.  Nothing without a terminal.
void show_own_screen(const screen_picture &picture);

// Paints all of the own screen not yet out, and waits until the terminal has it.
void settle_own_screen();

// ANSI mode: paints what has changed and waits until the terminal has it
// all.  Before every blocking read of the keyboard: while the program waits
// the screen shows all it wrote.
void settle_screen();

// Draws the whole screen again, as the program left it (after Ctrl-Z and
// fg); safe in a signal handler.
void redraw_screen();

// Where the program's bytes have left the cursor, 1-based, in either mode.
struct screen_position {
    int row, column;
};
screen_position screen_cursor();

// ANSI mode, beside the program's screen: row 23 shows `text` in place of
// what the program has there; null gives the row back to the program.
void show_status_row(const char *text);

// ANSI mode: the terminal's title becomes `text` (OSC 2).
void show_title(const char *text);

// ANSI mode: the bell rings once.
void ring_bell();

} // namespace linux_layer
