#include "text/printable.h"

namespace linux_layer {

namespace {

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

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
    return utf8_length(text, left);
}

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    put_printable(text.data(), text.size(), [&out](const char *piece, std::size_t n) { out.append(piece, n); });
    return out;
}

} // namespace linux_layer
