/*
 * Writes the small SVG pieces as strings, with svg_text passing its content through svg_escaped
 * and both element builders formatting coordinates through svg_number.
 */
#include "review/svg_parts.h"

#include "text/printable.h"

#include <cstddef>
#include <cstdio>

namespace linux_layer {

std::string svg_escaped(const std::string &text)
{
    std::string out;
    const auto *at = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t rest = text.size(); rest > 0;) {
        std::size_t n = printable_length(at, rest);
        // The bytes EF BF BE and EF BF BF are U+FFFE and U+FFFF: well-formed UTF-8, but not
        // allowed in XML.
        bool noncharacter = n == 3 && at[0] == 0xEF && at[1] == 0xBF && at[2] >= 0xBE;
        if (n == 0 || noncharacter) {
            out += '?';
            // Steps over at least one byte, so that the loop ends on bad input too.
            n = n ? n : 1;
        } else if (n > 1) {
            out.append(reinterpret_cast<const char *>(at), n);
        } else {
            switch (*at) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += static_cast<char>(*at);
            }
        }
        at += n;
        rest -= n;
    }
    return out;
}

std::string svg_number(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string svg_text(double x, double y, const std::string &text, const char *attributes)
{
    return "<text x=\"" + svg_number(x) + "\" y=\"" + svg_number(y) + "\"" + attributes + ">" + svg_escaped(text) +
           "</text>\n";
}

// `fill` and `more` are written as they stand, unescaped, so callers must pass text already fit
// for attributes.
std::string svg_rect(double x, double y, double w, double h, const std::string &fill, const std::string &more)
{
    return "<rect x=\"" + svg_number(x) + "\" y=\"" + svg_number(y) + "\" width=\"" + svg_number(w) + "\" height=\"" +
           svg_number(h) + "\" fill=\"" + fill + "\"" + more + "/>\n";
}

} // namespace linux_layer
