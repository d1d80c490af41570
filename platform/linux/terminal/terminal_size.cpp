#include "terminal/terminal_size.h"

#include "platform/shared/dos_codes.h"
#include "terminal/ansi_sequences.h"
#include "text/digits.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/ioctl.h>

namespace linux_layer {

namespace {

void (*resize_action)() = nullptr;

void on_window_change(int)
{
    int interrupted_errno = errno;
    if (resize_action)
        resize_action();
    errno = interrupted_errno;
}

char *put_text(char *out, const char *text)
{
    std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

} // namespace

terminal_size size_of_terminal(int fd)
{
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0)
        return {};
    return {size.ws_row, size.ws_col};
}

bool screen_fits(terminal_size size)
{
    return size.rows == 0 || size.columns == 0 ||
           (size.rows >= dos::console_rows && size.columns >= dos::console_columns);
}

void on_resize(void (*action)())
{
    resize_action = action;
    struct sigaction change{};
    change.sa_handler = on_window_change;
    // The stop and the resume paint too: none of them runs inside another.
    sigemptyset(&change.sa_mask);
    sigaddset(&change.sa_mask, SIGTSTP);
    sigaddset(&change.sa_mask, SIGCONT);
    change.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &change, nullptr);
}

std::size_t put_size_note(char *out, terminal_size size, bool utf8)
{
    // One column a character; the sign, \x01 here, is two bytes in UTF-8.
    char note[64];
    char *end = put_text(note, "cf needs ");
    end = put_digits(end, dos::console_columns);
    *end++ = '\x01';
    end = put_digits(end, dos::console_rows);
    end = put_text(end, "; this terminal is ");
    end = put_digits(end, size.columns);
    *end++ = '\x01';
    end = put_digits(end, size.rows);
    unsigned columns = size.columns ? size.columns : dos::console_columns;
    unsigned rows = size.rows ? size.rows : dos::console_rows;
    auto width = static_cast<unsigned>(end - note);
    if (width > columns)
        width = columns; // cut to the terminal's width: a note that wraps would scroll
    char *at = put_clear_screen(out);
    at = put_cursor_move(at, (rows + 1) / 2, (columns - width) / 2 + 1);
    for (unsigned i = 0; i < width; ++i) {
        if (note[i] == '\x01')
            at = put_text(at, utf8 ? "\xc3\x97" : "x");
        else
            *at++ = note[i];
    }
    return static_cast<std::size_t>(at - out);
}

bool utf8_locale()
{
    // The first of them that is set names the locale, as setlocale takes them.
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return std::strstr(value, "UTF-8") || std::strstr(value, "utf8") || std::strstr(value, "UTF8") ||
                   std::strstr(value, "utf-8");
    }
    return false;
}

} // namespace linux_layer
