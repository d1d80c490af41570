/*
 * Writes terminal control sequences as raw bytes into a buffer the caller has made large enough.
 * Each function returns the position after its last byte, so calls can be chained.
 */
#include "terminal/ansi_sequences.h"

#include "text/digits.h"

#include <cstring>

namespace linux_layer {

namespace {

char *put(char *out, const char *text)
{
    std::size_t length = std::strlen(text);
    // The terminating null is not copied.
    std::memcpy(out, text, length);
    return out + length;
}

} // namespace

char *put_clear_screen(char *out) { return put(out, "\033[H\033[2J"); }

char *put_erase_line(char *out) { return put(out, "\033[K"); }

char *put_reverse_video(char *out) { return put(out, "\033[7m"); }

char *put_normal_video(char *out) { return put(out, "\033[m"); }

char *put_cursor_move(char *out, unsigned row, unsigned column)
{
    // Row 2, column 15 gives ESC [2;15H.
    out = put_digits(put(out, "\033["), row);
    *out++ = ';';
    out = put_digits(out, column);
    *out++ = 'H';
    return out;
}

} // namespace linux_layer
