// Standard output and the console are one stream here: the terminal.  So the
// outcome line and the menu can never overtake each other.
#include "terminal/screen_output.h"

#include "clock/clocks.h"
#include "exits/exit_paths.h"
#include "terminal/screen_painter.h"
#include "terminal/shadow_screen.h"
#include "terminal/terminal_size.h"
#include "text/digits.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

namespace {

// Room for the longest text the program formats.
constexpr std::size_t text_size = 256;
constexpr auto paint_interval = std::chrono::nanoseconds(std::chrono::seconds(1)) / 60;
constexpr int status_row = 22; // row 23, below everything the program draws
constexpr std::size_t title_room = 320;

bool ansi = false;
bool screen_terminal = false; // standard output is the terminal start_terminal took
shadow_screen shadow;
screen_painter painter;
screen_painter vt52_painter{painter_dialect::vt52}; // the Linux layer's own screen on a VT52
bool dirty = false; // the shadow or row 23 has changed since the last painting

// The Linux layer's own screen, where one stands in for the program's.
bool own_shown = false;
char own_rows[screen_picture::rows][screen_picture::columns];
bool own_reverse[screen_picture::rows][screen_picture::columns];
int own_cursor_row = 0, own_cursor_column = 0;

char status_text[shadow_screen::columns];
bool status_shown = false;
char title[title_room];
std::size_t title_length = 0;
bool title_pending = false;
bool bell_pending = false;

// The terminal reopened with writes that never wait; -1: every write waits.
int quick_fd = -1;
bool too_small = false; // the note shows in place of the screen
bool utf8 = false;

// A painting under way: the bytes from frame_at on are not yet out.
char frame[size_note_room + screen_painter::paint_room + title_room + 8];
std::size_t frame_at = 0, frame_end = 0;
monotonic_time next_paint{};

// The painting runs in the program and in signal handlers (a change of
// size, the resume after Ctrl-Z).  A handler paints only while the program
// waits for a key outside this code; anywhere else it only asks, and the
// program paints at its next chance.
volatile std::sig_atomic_t busy = 0;
volatile std::sig_atomic_t waiting_for_key = 0;
volatile std::sig_atomic_t repaint_wanted = 0; // everything again, the size asked anew

// The program's part of the painting: no handler paints meanwhile.
struct painting_section {
    painting_section()
    {
        waiting_for_key = 0;
        busy = 1;
    }
    ~painting_section() { busy = 0; }
    painting_section(const painting_section &) = delete;
    painting_section &operator=(const painting_section &) = delete;
};

// The terminal again, with writes that return at once where it has no room.
int reopen_without_waiting(int fd)
{
    char path[40] = "/proc/self/fd/";
    *put_digits(path + std::strlen(path), static_cast<std::uint64_t>(fd)) = '\0';
    int quick = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat reopened, original;
    if (quick >= 0 && (fstat(quick, &reopened) != 0 || fstat(fd, &original) != 0 || !S_ISCHR(reopened.st_mode) ||
                       reopened.st_rdev != original.st_rdev)) {
        close(quick);
        quick = -1;
    }
    return quick;
}

screen_picture wanted_picture()
{
    screen_picture picture{};
    for (int r = 0; r < screen_picture::rows; ++r) {
        picture.row[r] = own_shown ? own_rows[r] : shadow.row(r);
        picture.reverse[r] = own_shown ? own_reverse[r] : nullptr;
    }
    if (status_shown) {
        picture.row[status_row] = status_text;
        picture.reverse[status_row] = nullptr;
    }
    picture.cursor_row = own_shown ? own_cursor_row : shadow.cursor_row();
    picture.cursor_column = own_shown ? own_cursor_column : shadow.cursor_column();
    return picture;
}

// The next painting into the frame: everything after a change of size,
// else what has changed; false when there is nothing to send.
bool compose_frame()
{
    char *out = frame;
    if (repaint_wanted) {
        repaint_wanted = 0;
        terminal_size size = size_of_terminal(STDOUT_FILENO);
        too_small = !screen_fits(size);
        painter.forget();
        if (too_small)
            out += put_size_note(out, size, utf8);
        dirty = true;
    }
    if (dirty && !too_small)
        out += (ansi ? painter : vt52_painter).paint(wanted_picture(), out);
    dirty = false;
    if (title_pending) {
        std::memcpy(out, "\033]2;", 4);
        std::memcpy(out + 4, title, title_length);
        out += 4 + title_length;
        *out++ = '\a';
        title_pending = false;
    }
    if (bell_pending) {
        *out++ = '\a';
        bell_pending = false;
    }
    frame_at = 0;
    frame_end = static_cast<std::size_t>(out - frame);
    return frame_end > 0;
}

// Sends the rest of the frame: all of it when `wait`, else what the
// terminal takes now.  True when it is all out.
bool send_frame(bool wait)
{
    while (frame_at < frame_end) {
        if (wait || quick_fd < 0) {
            write_all(STDOUT_FILENO, frame + frame_at, frame_end - frame_at);
            frame_at = frame_end;
            break;
        }
        ssize_t n = write(quick_fd, frame + frame_at, frame_end - frame_at);
        if (n > 0)
            frame_at += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false; // the rest waits; what changes meanwhile comes after it, merged
        else
            frame_at = frame_end; // the terminal is gone: nothing left to show it on
    }
    return true;
}

// Paints until nothing is left to paint, or the terminal has no room.
void paint(bool wait)
{
    for (;;) {
        if (repaint_wanted)
            frame_at = frame_end; // the whole painting to come begins with a clear
        if (frame_at == frame_end && !compose_frame())
            return;
        if (!send_frame(wait))
            return;
    }
}

// Paints what is waiting, at most sixty times a second, as far as the terminal takes it now.
void paint_when_due()
{
    if (!dirty && frame_at == frame_end && !repaint_wanted && !title_pending && !bell_pending)
        return;
    monotonic_time now = monotonic_clock::now();
    if (now < next_paint)
        return;
    next_paint = now + paint_interval;
    painting_section section;
    paint(false);
}

// A change of size, or the resume: in a signal handler.
void repaint_everything()
{
    repaint_wanted = 1;
    if (!busy && waiting_for_key) {
        busy = 1;
        paint(true);
        busy = 0;
    }
}

} // namespace

void translate_for_ansi(bool on)
{
    ansi = on;
    screen_terminal = isatty(STDOUT_FILENO);
    if (!on)
        return;
    quick_fd = reopen_without_waiting(STDOUT_FILENO);
    utf8 = utf8_locale();
    repaint_wanted = 1;
    on_resize(repaint_everything);
}

bool translating() { return ansi; }

bool screen_on_terminal() { return screen_terminal; }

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
        if (exiting_from_signal()) {
            pollfd out{fd, POLLOUT, 0};
            if (poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT))
                return;
        }
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the terminal is gone: nothing left to show it on
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void write_raw(const char *bytes, std::size_t length)
{
    // A sequence begun must end before another starts; inside the painting
    // (a signal handler that interrupted it) the rest cannot be sent.
    if (ansi && !busy && frame_at < frame_end) {
        busy = 1;
        send_frame(true);
        busy = 0;
    }
    write_all(STDOUT_FILENO, bytes, length);
}

void write_screen(const char *bytes, std::size_t length)
{
    if (!ansi) {
        // Followed here too: a typed line measures its room from the cursor.
        shadow.feed(bytes, length);
        write_raw(bytes, length);
        return;
    }
    painting_section section;
    // A pass whose outcome is the last one's changes nothing to paint.
    if (shadow.feed(bytes, length))
        dirty = true;
}

void show_screen()
{
    if (ansi)
        paint_when_due();
}

void show_own_screen(const screen_picture &picture)
{
    if (!screen_terminal)
        return;
    {
        painting_section section;
        for (int r = 0; r < screen_picture::rows; ++r) {
            std::memcpy(own_rows[r], picture.row[r], sizeof own_rows[r]);
            if (picture.reverse[r])
                std::memcpy(own_reverse[r], picture.reverse[r], sizeof own_reverse[r]);
            else
                std::memset(own_reverse[r], 0, sizeof own_reverse[r]);
        }
        own_cursor_row = picture.cursor_row;
        own_cursor_column = picture.cursor_column;
        own_shown = true;
        dirty = true;
    }
    paint_when_due();
}

void settle_own_screen()
{
    if (!screen_terminal || !own_shown)
        return;
    painting_section section;
    paint(true);
}

void settle_screen()
{
    if (!ansi)
        return;
    {
        painting_section section;
        paint(true);
    }
    waiting_for_key = 1;
    // A change of size that came during the painting asked and did not paint.
    if (repaint_wanted)
        repaint_everything();
}

screen_position screen_cursor() { return {shadow.cursor_row() + 1, shadow.cursor_column() + 1}; }

void redraw_screen()
{
    if (ansi)
        repaint_everything();
}

void show_status_row(const char *text)
{
    if (!ansi)
        return;
    painting_section section;
    status_shown = text != nullptr;
    if (text) {
        std::size_t length = std::strlen(text);
        length = length < sizeof status_text ? length : sizeof status_text;
        std::memset(status_text, ' ', sizeof status_text);
        std::memcpy(status_text, text, length);
    }
    dirty = true;
}

void show_title(const char *text)
{
    if (!ansi)
        return;
    painting_section section;
    std::size_t length = std::strlen(text);
    title_length = length < sizeof title ? length : sizeof title;
    std::memcpy(title, text, title_length);
    title_pending = true;
}

void ring_bell()
{
    if (!ansi)
        return;
    painting_section section;
    bell_pending = true;
}

} // namespace linux_layer
