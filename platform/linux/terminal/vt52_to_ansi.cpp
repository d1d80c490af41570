#include "terminal/vt52_to_ansi.h"

namespace linux_layer {

namespace {

char *put(char *out, const char *text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

char *put_number(char *out, unsigned number)
{
    if (number >= 100)
        *out++ = static_cast<char>('0' + number / 100);
    if (number >= 10)
        *out++ = static_cast<char>('0' + number / 10 % 10);
    *out++ = static_cast<char>('0' + number % 10);
    return out;
}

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
        out = put(out, "\033[H\033[2J");
        break;
    case vt52_event::move:
        out = put(out, "\033[");
        out = put_number(out, event.row);
        *out++ = ';';
        out = put_number(out, event.col);
        *out++ = 'H';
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
    return static_cast<std::size_t>(put_event(out, parser_.flush()) - out);
}

} // namespace linux_layer
