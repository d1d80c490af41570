/*
 * Rewrites VT52 output for an ANSI terminal: ESC E becomes home and clear, ESC Y with two bytes
 * becomes a cursor position, and the rest passes through. translate keeps its place in phase_ and
 * row_ between calls, so a sequence may be split across writes. flush hands back a sequence left
 * unfinished and belongs after the last translate.
 */
#include "vt52_to_ansi.h"

namespace posix {

namespace {

char *put(char *out, const char *text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

// Writes no leading zeros, yet 105 keeps its middle one, because the tens test looks at the whole
// number. Three digits suffice: the largest value passed is 255 - 31 = 224.
char *put_number(char *out, unsigned number)
{
    if (number >= 100)
        *out++ = static_cast<char>('0' + number / 100);
    if (number >= 10)
        *out++ = static_cast<char>('0' + number / 10 % 10);
    *out++ = static_cast<char>('0' + number % 10);
    return out;
}

} // namespace

// The output can outgrow the input: a single byte that completes a sequence may write ten, as in
// ESC [224;224H, so `out` needs room for that.
std::size_t vt52_to_ansi::translate(const char *in, std::size_t length, char *out)
{
    char *start = out;
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(in[i]);
        switch (phase_) {
        case phase::text:
            if (byte == 033)
                phase_ = phase::escape;
            else
                *out++ = static_cast<char>(byte);
            break;
        case phase::escape:
            if (byte == 'E') {
                out = put(out, "\033[H\033[2J");
                phase_ = phase::text;
            } else if (byte == 'Y') {
                phase_ = phase::row;
            } else {
                // Not ours: the escape and its byte go on as they came.
                *out++ = '\033';
                // phase_ stays at escape, so ESC ESC E gives one raw ESC and then clears the
                // screen.
                if (byte == 033)
                    break; // a second escape may begin a sequence of its own
                *out++ = static_cast<char>(byte);
                phase_ = phase::text;
            }
            break;
        case phase::row:
            row_ = byte;
            phase_ = phase::column;
            break;
        case phase::column:
            // VT52 positions start at byte 32, ANSI ones at 1: bytes 36 and 42 become ESC [5;11H.
            if (row_ >= 32 && byte >= 32) {
                out = put(out, "\033[");
                out = put_number(out, row_ - 31u);
                *out++ = ';';
                out = put_number(out, byte - 31u);
                *out++ = 'H';
            } else {
                // No position a VT52 could address: give the bytes back raw.
                out = put(out, "\033Y");
                *out++ = static_cast<char>(row_);
                *out++ = static_cast<char>(byte);
            }
            phase_ = phase::text;
            break;
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t vt52_to_ansi::flush(char *out)
{
    char *start = out;
    if (phase_ != phase::text)
        *out++ = '\033';
    if (phase_ == phase::row || phase_ == phase::column)
        *out++ = 'Y';
    if (phase_ == phase::column)
        *out++ = static_cast<char>(row_);
    phase_ = phase::text;
    return static_cast<std::size_t>(out - start);
}

} // namespace posix
