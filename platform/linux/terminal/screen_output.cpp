// Standard output and the console are one stream here: the terminal.  So the
// outcome line and the menu can never overtake each other.
#include "terminal/screen_output.h"

#include "exits/exit_paths.h"
#include "terminal/shadow_screen.h"
#include "terminal/vt52_to_ansi.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace linux_layer {

namespace {

vt52_to_ansi translator;
shadow_screen shadow;

// Room for the longest text the program formats, with every byte translated.
constexpr std::size_t text_size = 256;
char translated[vt52_to_ansi::max_output(text_size)];

// Whether the terminal takes bytes now, without waiting for a reader.
bool ready_for_output(int fd)
{
    pollfd out{fd, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLOUT);
}

bool ansi = false;

} // namespace

void translate_for_ansi(bool on) { ansi = on; }

bool translating() { return ansi; }

void print_screen(const char *format, va_list args)
{
    char text[text_size];
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n > 0)
        write_screen(text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
}

void write_all(int fd, const char *bytes, std::size_t length)
{
    while (length > 0) {
        // On the way out for a signal, a terminal nobody reads must not hold up the end.
        if (exiting_from_signal() && !ready_for_output(fd))
            return;
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the terminal is gone: nothing left to show it on
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void write_raw(const char *bytes, std::size_t length) { write_all(STDOUT_FILENO, bytes, length); }

void write_screen(const char *bytes, std::size_t length)
{
    if (!translating()) {
        write_raw(bytes, length);
        return;
    }
    shadow.feed(bytes, length);
    while (length > 0) {
        std::size_t part = length < text_size ? length : text_size;
        write_raw(translated, translator.translate(bytes, part, translated));
        bytes += part;
        length -= part;
    }
}

void redraw_screen()
{
    static char screen[shadow_screen::redraw_size];
    write_raw(screen, shadow.redraw(screen));
}

void flush_translation()
{
    char rest[8];
    write_raw(rest, translator.flush(rest));
}

} // namespace linux_layer
