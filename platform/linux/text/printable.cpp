#include "text/printable.h"

namespace linux_layer {

namespace {

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of a well-formed sequence of `length` bytes.
char32_t code_point(const unsigned char *text, std::size_t length)
{
    static constexpr unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t point = text[0] & lead_bits[length];
    for (std::size_t i = 1; i < length; ++i)
        point = point << 6 | (text[i] & 0x3F);
    return point;
}

// Characters that show nothing yet change how the text around them shows:
// the bidirectional controls (an override makes "gpj.exe" of "exe.jpg"),
// the zero-width and invisible ones, and the line and paragraph separators.
struct code_range {
    char32_t first, last;
};
constexpr code_range invisible_formats[] = {
    {0x00AD, 0x00AD},   // soft hyphen
    {0x061C, 0x061C},   // Arabic letter mark
    {0x180E, 0x180E},   // Mongolian vowel separator
    {0x200B, 0x200F},   // zero-width space, non-joiner and joiner; left-to-right and right-to-left marks
    {0x2028, 0x202E},   // line and paragraph separators; bidirectional embeddings, pops and overrides
    {0x2060, 0x206F},   // word joiner, invisible operators, bidirectional isolates, deprecated formats
    {0xFEFF, 0xFEFF},   // zero-width no-break space (byte order mark)
    {0xFFF9, 0xFFFB},   // interlinear annotation
    {0xE0000, 0xE007F}, // tags
};

bool invisible_format(char32_t point)
{
    for (const code_range &range : invisible_formats)
        if (point >= range.first && point <= range.last)
            return true;
    return false;
}

} // namespace

std::size_t utf8_length(const unsigned char *text, std::size_t left)
{
    unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    // The lead byte, the bytes that follow it, and the range of the first of
    // them that keeps the sequence short and out of the surrogates (RFC 3629).
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < length || text[1] < low || text[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!continuation(text[i]))
            return 0;
    return length;
}

std::size_t printable_length(const unsigned char *text, std::size_t left)
{
    unsigned char lead = text[0];
    if (lead < 0x80)
        return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    if (lead == 0xC2 && left >= 2 && text[1] <= 0x9F)
        return 0; // U+0080 to U+009F: the C1 controls, CSI among them
    std::size_t length = utf8_length(text, left);
    return length > 0 && invisible_format(code_point(text, length)) ? 0 : length;
}

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    put_printable(text.data(), text.size(), [&out](const char *piece, std::size_t n) { out.append(piece, n); });
    return out;
}

} // namespace linux_layer
