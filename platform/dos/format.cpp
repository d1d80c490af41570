/*
 * Expands a format string in one pass, copying plain characters and turning each conversion into a
 * padded field. Everything goes out through one bounded writer, so output that doesn't fit is
 * dropped while parsing carries on. Numbers are built backwards in a small local buffer, then
 * padded like strings.
 */
#include "format.h"

namespace {

struct writer {
    char *out;
    std::uint16_t size, length = 0;
    void put(char c)
    {
        if (length < size)
            out[length++] = c;
    }
    void put_field(const char *text, std::uint16_t text_length, std::uint16_t width, bool left)
    {
        // Text wider than the field is kept whole. Both padding loops share this count, so
        // right-aligned "42" in width 5 spends its 3 blanks first and leaves none for after.
        std::uint16_t pad = width > text_length ? static_cast<std::uint16_t>(width - text_length) : 0;
        if (!left)
            for (; pad > 0; --pad)
                put(' ');
        for (std::uint16_t i = 0; i < text_length; ++i)
            put(text[i]);
        for (; pad > 0; --pad)
            put(' ');
    }
};

std::uint16_t decimal(char *digits_end, std::uint32_t value)
{
    std::uint16_t n = 0;
    // Runs at least once, so zero still yields "0".
    do {
        *--digits_end = static_cast<char>('0' + value % 10);
        value /= 10;
        ++n;
    } while (value != 0);
    return n;
}

} // namespace

std::uint16_t format_text(char *out, std::uint16_t size, const char *format, va_list args)
{
    writer w{out, size};
    for (const char *f = format; *f; ++f) {
        if (*f != '%') {
            w.put(*f);
            continue;
        }
        ++f;
        bool left = false;
        if (*f == '-') {
            left = true;
            ++f;
        }
        std::uint16_t width = 0;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = static_cast<std::uint16_t>(width * 10 + (*f - '0'));
        char number[12];
        char *end = number + sizeof number;
        switch (*f) {
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            w.put_field(&c, 1, width, left);
            break;
        }
        case 'd': {
            int value = va_arg(args, int);
            // Negating as unsigned keeps the most negative int from overflowing.
            std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
            std::uint16_t n = decimal(end, magnitude);
            // The sign goes just before the first digit; ten digits and a sign fit in the 12
            // bytes.
            if (value < 0)
                end[-++n] = '-';
            w.put_field(end - n, n, width, left);
            break;
        }
        case 's': {
            const char *text = va_arg(args, const char *);
            std::uint16_t n = 0;
            while (text[n])
                ++n;
            w.put_field(text, n, width, left);
            break;
        }
        // A lone % at the end must return here, or the loop's ++f would step past the terminator.
        case '\0':
            return w.length;
        default:
            break; // not a format the program uses
        }
    }
    return w.length;
}
