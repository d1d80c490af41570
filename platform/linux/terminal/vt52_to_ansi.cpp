/*
 * Feeds each byte to the parser and writes the event that comes back as ANSI; a byte inside an
 * unfinished sequence can yield nothing yet.
 */
#include "terminal/vt52_to_ansi.h"

#include "terminal/ansi_sequences.h"

namespace linux_layer {

namespace {

char *put_event(char *out, const vt52_event &event)
{
    switch (event.kind) {
    case vt52_event::none:
        break;
    case vt52_event::bytes:
        for (unsigned i = 0; i < event.count; ++i)
            *out++ = static_cast<char>(event.raw[i]);
        break;
    case vt52_event::clear:
        out = put_clear_screen(out);
        break;
    case vt52_event::move:
        // Rows and columns count from 1 in the event as in the ANSI sequence, so they pass
        // unchanged.
        out = put_cursor_move(out, event.row, event.col);
        break;
    }
    return out;
}

} // namespace

std::size_t vt52_to_ansi::translate(const char *in, std::size_t length, char *out)
{
    char *start = out;
    for (std::size_t i = 0; i < length; ++i)
        out = put_event(out, parser_.feed(static_cast<unsigned char>(in[i])));
    return static_cast<std::size_t>(out - start);
}

std::size_t vt52_to_ansi::flush(char *out)
{
    // A none event writes nothing, so the length is then 0.
    return static_cast<std::size_t>(put_event(out, parser_.flush()) - out);
}

} // namespace linux_layer
