#include "terminal/keyboard.h"

#include "platform/shared/number_entry.h"
#include "terminal/screen_output.h"
#include "terminal/terminal_modes.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace linux_layer {

std::size_t visible_key(unsigned char key, char *out)
{
    std::size_t n = 0;
    if (key >= 0x80) {
        out[n++] = 'M';
        out[n++] = '-';
        key &= 0x7F;
    }
    if (key < 0x20 || key == 0x7F) {
        out[n++] = '^';
        out[n++] = static_cast<char>(key ^ 0x40);
    } else {
        out[n++] = static_cast<char>(key);
    }
    return n;
}

} // namespace linux_layer

namespace {

// A key that key_ready has taken from standard input but nobody has read yet.
int held_key = -1;

// Standard input has ended: a file or pipe at its end, or a terminal that has
// hung up.  The end counts as one more key, Q, so that a scripted run stops a
// continuous read and then quits instead of spinning.
bool input_ended = false;
bool end_key_taken = false;

constexpr std::uint8_t end_of_input_key = 'Q';

// With end_of_input_is_a_key(false) the end is no key: the program waits at
// its menu for a key that never comes, until a signal ends it.
bool end_is_a_key = true;

// Keys typed ahead of standard input's, from preloaded[preload_start] to
// preloaded[preload_end]: a start-up's menu keys, the key that ends a read
// at its limit.  Fixed room, so that taking one costs nothing.
char preloaded[64];
std::size_t preload_start = 0;
std::size_t preload_end = 0;

bool preload_waiting() { return preload_start < preload_end; }

unsigned char take_preloaded() { return static_cast<unsigned char>(preloaded[preload_start++]); }

[[noreturn]] void wait_for_ending_signal()
{
    for (;;)
        pause();
}

bool terminal_input()
{
    static const bool terminal = isatty(STDIN_FILENO);
    return terminal;
}

// read(2) on standard input, through interruptions, and through EAGAIN: a
// parent may have left the descriptor non-blocking, which is no end of input.
ssize_t read_input(void *bytes, std::size_t length)
{
    for (;;) {
        ssize_t n = read(STDIN_FILENO, bytes, length);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        poll(&input, 1, -1);
    }
}

// One byte from standard input, blocking; false at the end of input.  In key
// mode a terminal gives no byte only when it has hung up: Ctrl-D is a key there.
bool read_byte(unsigned char &byte)
{
    if (read_input(&byte, 1) == 1)
        return true;
    input_ended = true;
    return false;
}

std::uint8_t take_key()
{
    if (preload_waiting())
        return take_preloaded();
    if (held_key >= 0) {
        auto key = static_cast<std::uint8_t>(held_key);
        held_key = -1;
        return key;
    }
    unsigned char byte;
    if (!input_ended && read_byte(byte))
        return byte;
    if (!end_is_a_key)
        wait_for_ending_signal();
    end_key_taken = true;
    return end_of_input_key;
}

bool hung_up()
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) == 1 && (input.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// The terminal edits the line and hands it over whole, so one read takes one
// line.  Ctrl-D ends a line without a newline, and on an empty line gives no
// bytes at all: an empty line, which keeps the value.  Only a line longer
// than the buffer takes more reads.
void read_terminal_line(std::uint16_t &value)
{
    static char line[4096];
    number_scanner scanner;
    for (;;) {
        ssize_t n = read_input(line, sizeof line);
        if (n < 0 || (n == 0 && hung_up())) {
            input_ended = true;
            break;
        }
        std::size_t length = static_cast<std::size_t>(n);
        bool ended = length < sizeof line;
        for (std::size_t i = 0; i < length; ++i) {
            if (line[i] == '\n') {
                ended = true;
                break;
            }
            scanner.feed(line[i]);
        }
        if (ended)
            break;
    }
    scanner.result(value);
}

// A number typed ahead: its line up to '\n', echoed as the terminal echoes
// a line typed at it (the same output processing turns the '\n' into "\r\n").
void read_preloaded_number(std::uint16_t &value)
{
    std::size_t line_start = preload_start;
    ::read_number_line(
        [](unsigned char &byte) {
            if (!preload_waiting())
                return false;
            byte = take_preloaded();
            return true;
        },
        value);
    linux_layer::write_raw(preloaded + line_start, preload_start - line_start);
}

} // namespace

namespace linux_layer {

bool key_ready()
{
    if (preload_waiting() || held_key >= 0)
        return true;
    if (input_ended)
        return end_is_a_key && !end_key_taken;
    pollfd keyboard{STDIN_FILENO, POLLIN, 0};
    if (poll(&keyboard, 1, 0) <= 0)
        return false;
    unsigned char byte;
    if (read_byte(byte)) {
        held_key = byte;
        return true;
    }
    return end_is_a_key && !end_key_taken;
}

std::uint8_t next_key() { return take_key(); }

bool preload_keys(const char *keys, std::size_t length)
{
    // What waits moves to the front, so the room is all that is free.
    std::size_t waiting = preload_end - preload_start;
    std::memmove(preloaded, preloaded + preload_start, waiting);
    preload_start = 0;
    preload_end = waiting;
    if (length > sizeof preloaded - waiting)
        return false;
    std::memcpy(preloaded + waiting, keys, length);
    preload_end += length;
    return true;
}

void end_of_input_is_a_key(bool is_a_key) { end_is_a_key = is_a_key; }

void echo_key(std::uint8_t key)
{
    char shown[4];
    write_screen(shown, visible_key(key, shown));
}

// A number is typed only at a prompt of the command loop, where no key is
// held: a continuous read takes every waiting key before it returns.
void read_typed_number(std::uint16_t &value)
{
    if (preload_waiting()) {
        read_preloaded_number(value);
        return;
    }
    if (input_ended)
        return;
    begin_line_entry();
    if (terminal_input())
        read_terminal_line(value);
    else
        ::read_number_line([](unsigned char &byte) { return read_byte(byte); }, value);
    end_line_entry();
}

} // namespace linux_layer
