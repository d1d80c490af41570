// Keys come from standard input, one byte each: from the terminal, or from a
// file or pipe in a scripted run.
#include "keyboard.h"

#include "platform/number_entry.h"
#include "output.h"
#include "platform/platform.h"
#include "terminal.h"

#include <cerrno>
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

// A key that key_waiting has taken from standard input but nobody has read yet.
int held_key = -1;

// Standard input has ended.  Its end counts as one more key, Q, so that a
// scripted run stops a continuous read and then quits instead of spinning.
bool input_ended = false;
bool end_key_taken = false;

constexpr std::uint8_t end_of_input_key = 'Q';

// One byte from standard input, blocking; false at the end of input.
bool read_byte(unsigned char &byte)
{
    for (;;) {
        ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        input_ended = true;
        return false;
    }
}

std::uint8_t next_key()
{
    if (held_key >= 0) {
        auto key = static_cast<std::uint8_t>(held_key);
        held_key = -1;
        return key;
    }
    unsigned char byte;
    if (!input_ended && read_byte(byte))
        return byte;
    end_key_taken = true;
    return end_of_input_key;
}

} // namespace

bool key_waiting()
{
    if (held_key >= 0)
        return true;
    if (input_ended)
        return !end_key_taken;
    pollfd keyboard{STDIN_FILENO, POLLIN, 0};
    if (poll(&keyboard, 1, 0) <= 0)
        return false;
    unsigned char byte;
    if (read_byte(byte)) {
        held_key = byte;
        return true;
    }
    return !end_key_taken;
}

std::uint8_t read_key() { return next_key(); }

std::uint8_t read_key_echo()
{
    std::uint8_t key = next_key();
    char shown[4];
    linux_layer::write_screen(shown, linux_layer::visible_key(key, shown));
    return key;
}

void read_number(std::uint16_t &value)
{
    linux_layer::begin_line_entry();
    read_number_line(
        [](unsigned char &byte) {
            // A key that key_waiting took ahead is the first of the line.
            if (held_key >= 0) {
                byte = static_cast<unsigned char>(held_key);
                held_key = -1;
                return true;
            }
            return !input_ended && read_byte(byte);
        },
        value);
    linux_layer::end_line_entry();
}
