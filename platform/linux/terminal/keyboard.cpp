#include "terminal/keyboard.h"

#include "platform/shared/dos_codes.h"
#include "platform/shared/number_entry.h"
#include "terminal/extended_keys.h"
#include "terminal/key_watch.h"
#include "terminal/line_editor.h"
#include "terminal/screen_output.h"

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

constexpr unsigned char escape = 0x1B;

// How long the rest of an escape sequence may take to follow its ESC, and
// each of its bytes the one before: a terminal sends a key's sequence in one
// write, a person takes longer to type ESC and another key.
constexpr int sequence_gap_ms = 100;

// Codes taken from standard input that nobody has read yet: a key that
// key_ready took, an extended key's scan code after its 0.
std::uint8_t ready[2];
std::size_t ready_count = 0;

// A byte read to see whether an ESC began a sequence, and it did not: the
// next key begins with it.
int pushed_back = -1;

// Standard input gives no more bytes: a file or pipe at its end, a terminal
// that has hung up, or an input whose bytes are no keys (keys_from_a_terminal_only).
// The end counts as one more key, Q, so that a scripted run stops a
// continuous read and then quits instead of spinning.
bool input_ended = false;
bool end_key_taken = false;

// With end_of_input_is_a_key(false) the end is no key: the program waits at
// its menu for a key that never comes, until a signal ends it.
bool end_is_a_key = true;

// The terminal is a VT52, whose keys send ESC and one letter.
bool vt52_keys = false;

// Keys typed ahead of standard input's, from preloaded[preload_start] to
// preloaded[preload_end]: a start-up's menu keys, the key that ends a read
// at its limit.  Fixed room, so that taking one costs nothing.
char preloaded[64];
std::size_t preload_start = 0;
std::size_t preload_end = 0;

bool preload_waiting() { return preload_start < preload_end; }

unsigned char take_preloaded() { return static_cast<unsigned char>(preloaded[preload_start++]); }

bool ready_waiting() { return ready_count > 0; }

std::uint8_t take_ready()
{
    std::uint8_t code = ready[0];
    ready[0] = ready[1];
    --ready_count;
    return code;
}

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

// The next byte of standard input, the one given back first; false at the end.
bool input_byte(unsigned char &byte)
{
    if (pushed_back >= 0) {
        byte = static_cast<unsigned char>(pushed_back);
        pushed_back = -1;
        return true;
    }
    return !input_ended && read_byte(byte);
}

// The next byte of standard input if it comes within the gap of a sequence.
bool byte_soon(unsigned char &byte)
{
    if (input_ended)
        return false;
    for (;;) {
        pollfd keyboard{STDIN_FILENO, POLLIN, 0};
        int n = poll(&keyboard, 1, sequence_gap_ms);
        if (n > 0)
            return read_byte(byte);
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// A key as standard input gives it: one code, a DOS extended key, an escape
// sequence that names no key, or the end of input.
struct typed_key {
    enum class kind : unsigned char { code, extended, dropped, ended } kind;
    std::uint8_t code; // the code, or the extended key's scan code
};

// The next key of standard input, waiting for it.  From a terminal an ESC
// and what follows it at once are read as one escape sequence; from a file
// or a pipe every byte is a key, as a DOS file's bytes are.
typed_key read_typed_key()
{
    unsigned char byte;
    if (!input_byte(byte))
        return {typed_key::kind::ended, 0};
    if (byte != escape || !terminal_input())
        return {typed_key::kind::code, byte};
    using step = linux_layer::extended_key_reader::step;
    linux_layer::extended_key_reader reader(vt52_keys);
    for (;;) {
        unsigned char next = 0;
        bool came = byte_soon(next);
        switch (came ? reader.feed(next) : reader.cut_off()) {
        case step::more:
            break;
        case step::key:
            return {typed_key::kind::extended, reader.scan_code()};
        case step::dropped:
            return {typed_key::kind::dropped, 0};
        case step::cut_before:
            pushed_back = next;
            return {typed_key::kind::dropped, 0};
        case step::escape_alone:
            if (came)
                pushed_back = next;
            return {typed_key::kind::code, escape};
        }
    }
}

// A key's codes, for key_ready and next_key to hand out one at a time: an
// extended key is 0 and then its scan code, as DOS gives it.
void make_ready(const typed_key &key)
{
    if (key.kind == typed_key::kind::extended)
        ready[ready_count++] = 0;
    ready[ready_count++] = key.code;
}

// Reads standard input until it gives a key; false at its end.
bool read_key_codes()
{
    for (;;) {
        typed_key key = read_typed_key();
        if (key.kind == typed_key::kind::ended)
            return false;
        if (key.kind != typed_key::kind::dropped) {
            make_ready(key);
            return true;
        }
    }
}

std::uint8_t take_key()
{
    if (preload_waiting())
        return take_preloaded();
    if (ready_waiting() || read_key_codes())
        return take_ready();
    if (!end_is_a_key)
        wait_for_ending_signal();
    end_key_taken = true;
    return dos::quit_key;
}

// The next byte of a line read without editing (keys from a file or a
// pipe, where no sequence is read as one): false at the end of input.
bool next_byte(unsigned char &byte)
{
    if (preload_waiting()) {
        byte = take_preloaded();
        return true;
    }
    if (ready_waiting()) {
        byte = take_ready();
        return true;
    }
    return input_byte(byte);
}

typed_key next_line_key()
{
    if (preload_waiting())
        return {typed_key::kind::code, take_preloaded()};
    if (ready_waiting())
        return {typed_key::kind::code, take_ready()};
    return read_typed_key();
}

typed_key next_preloaded()
{
    if (!preload_waiting())
        return {typed_key::kind::ended, 0};
    return {typed_key::kind::code, take_preloaded()};
}

// cf edits a number's line itself and the terminal stays in key mode, so
// every key after the line's end stays in the terminal's queue for the next
// key or line.  The line starts where the prompt left the cursor and may
// fill what the prompt's row clears; keys it does not take ring the bell in
// ANSI mode (in VT52 mode the program's bytes alone go out), and so does an
// escape sequence, refused whole, whatever key it names.  `on_screen`: the
// echo goes into the screen; else (keys typed at a terminal, the screen in a
// file) the file keeps the program's bytes alone and the line shows on the
// keys' terminal, as the terminal's own echo showed it.  At the end of the
// keys the line so far counts, as in a file.
template <class next_key_fn>
void edit_line(next_key_fn next_key, bool on_screen, std::uint16_t &value)
{
    using linux_layer::line_editor;
    linux_layer::screen_position cursor = linux_layer::screen_cursor();
    line_editor editor(cursor.row, cursor.column,
                       on_screen ? line_editor::echo_form::program_screen : line_editor::echo_form::plain_terminal);
    for (;;) {
        // A read that may wait shows the screen whole first (ANSI mode): the echo so far.
        linux_layer::settle_screen();
        typed_key key = next_key();
        if (key.kind == typed_key::kind::ended)
            break;
        if (key.kind != typed_key::kind::code) {
            linux_layer::ring_bell();
            continue;
        }
        line_editor::step step = editor.take(key.code);
        if (step == line_editor::step::refused)
            linux_layer::ring_bell();
        if (on_screen)
            linux_layer::write_screen(editor.echo(), editor.echo_length());
        else
            linux_layer::write_all(STDIN_FILENO, editor.echo(), editor.echo_length());
        if (step == line_editor::step::ended)
            break;
    }
    editor.result(value);
}

} // namespace

namespace linux_layer {

bool key_ready()
{
    if (preload_waiting() || ready_waiting())
        return true;
    for (;;) {
        // A byte given back is read at once; else only what already waits.
        if (pushed_back < 0) {
            if (input_ended)
                return end_is_a_key && !end_key_taken;
            // Between a read's passes the watch answers from memory while no byte has come.
            if (!input_may_wait())
                return false;
            pollfd keyboard{STDIN_FILENO, POLLIN, 0};
            int n = poll(&keyboard, 1, 0);
            if (n == 0)
                watch_input_again();
            if (n <= 0)
                return false;
        }
        typed_key key = read_typed_key();
        if (key.kind == typed_key::kind::ended)
            return end_is_a_key && !end_key_taken;
        if (key.kind != typed_key::kind::dropped) {
            make_ready(key);
            return true;
        }
    }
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

void begin_key_checks_of_a_read()
{
    if (!input_ended)
        start_key_watch();
    ask_kernel_next();
}

void end_of_input_is_a_key(bool is_a_key) { end_is_a_key = is_a_key; }

void keys_from_a_terminal_only()
{
    end_is_a_key = false;
    if (!terminal_input())
        input_ended = true;
}

void keys_from_vt52(bool vt52) { vt52_keys = vt52; }

void echo_key(std::uint8_t key)
{
    char shown[4];
    write_screen(shown, visible_key(key, shown));
}

// A number is typed only at a prompt of the command loop, where no key is
// held: a continuous read takes every waiting key before it returns, and
// the menu reads an extended key's two codes before its next command.
void read_typed_number(std::uint16_t &value)
{
    // A number typed ahead: its line from the preload alone, shown on the
    // screen as the same keys typed would show it.
    if (preload_waiting()) {
        edit_line(next_preloaded, true, value);
        return;
    }
    if (input_ended && pushed_back < 0)
        return;
    static const bool screen_is_terminal = isatty(STDOUT_FILENO);
    if (terminal_input())
        edit_line(next_line_key, screen_is_terminal, value);
    else
        ::read_number_line(next_byte, value);
}

} // namespace linux_layer
