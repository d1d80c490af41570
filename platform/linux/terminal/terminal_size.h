// The terminal's size: asked of the terminal, watched for changes (SIGWINCH),
// and the note shown in place of the screen while the terminal is smaller
// than the program's 80 x 24.
#pragma once

#include <cstddef>

namespace linux_layer {

struct terminal_size {
    unsigned rows = 0, columns = 0; // 0: the terminal does not say (a serial line often)
};

// The size of the terminal on `fd`; 0 x 0 when it does not say.
terminal_size size_of_terminal(int fd);

// Whether the program's 80 x 24 screen fits; a terminal that does not say is taken to.
bool screen_fits(terminal_size size);

// Runs `action` in the handler of SIGWINCH, each time the size changes; it
// must be safe in a signal handler.
void on_resize(void (*action)());

// The note, centred, on a cleared terminal of `size`, "cf needs 80×24; this
// terminal is 60×20", the sign × in UTF-8 where `utf8`, else x; cut to the
// terminal's width.  `out` must hold size_note_room bytes.
std::size_t put_size_note(char *out, terminal_size size, bool utf8);
constexpr std::size_t size_note_room = 128;

// Whether the locale of the environment (LC_ALL, LC_CTYPE, LANG) is UTF-8.
bool utf8_locale();

} // namespace linux_layer
