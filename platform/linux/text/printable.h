// Text from outside cf (arguments, paths, file names) made fit for a line
// on a terminal: a message must neither send an escape sequence nor break
// into two lines because a user typed, or a random map held, control bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace linux_layer {

// The length of the well-formed UTF-8 sequence at `text` (RFC 3629: no
// overlong form, no surrogate, nothing above U+10FFFF), 1 to 4 bytes of the
// `left` there, or 0.
std::size_t utf8_length(const unsigned char *text, std::size_t left);

// The length of the printable UTF-8 character at `text`, 1 to 4 bytes, or 0
// when its first byte must be shown escaped: a C0 control, DEL, a C1
// control (U+0080 to U+009F), an invisible format character (a
// bidirectional control such as U+202E, a zero-width one, U+FEFF), or a
// byte of no valid UTF-8 sequence.  Each byte of an escaped character is
// escaped on its own.
std::size_t printable_length(const unsigned char *text, std::size_t left);

// Hands `put` the text in pieces, each byte that printable_length refuses
// as "\xHH" (lower-case hex, as C writes it): "\x1b[2J" for ESC [ 2 J.
template <typename Put>
void put_printable(const char *text, std::size_t length, Put &&put)
{
    static constexpr char hex[] = "0123456789abcdef";
    const auto *at = reinterpret_cast<const unsigned char *>(text);
    while (length > 0) {
        std::size_t n = printable_length(at, length);
        if (n > 0) {
            put(reinterpret_cast<const char *>(at), n);
        } else {
            const char escaped[4] = {'\\', 'x', hex[*at >> 4], hex[*at & 15]};
            put(escaped, sizeof escaped);
            n = 1;
        }
        at += n;
        length -= n;
    }
}

// The same into a string, for the launcher's messages.
std::string printable(std::string_view text);

} // namespace linux_layer
