// The pieces every SVG picture of cf --report is written in: its text
// escaped for XML, its numbers, its rectangles and its text elements.
#pragma once

#include <string>

namespace linux_layer {

// Text as XML character data.  XML 1.0 forbids the C0 controls (even as
// references) and U+FFFE and U+FFFF, and the file says it is UTF-8: each of
// those, the C1 controls and each byte of no UTF-8 character become '?'.
std::string svg_escaped(const std::string &text);

// A coordinate or a length, to a tenth.
std::string svg_number(double value);

// A <text> element at (x, y) with `attributes` (each with its leading blank).
std::string svg_text(double x, double y, const std::string &text, const char *attributes = "");

// A <rect> filled with `fill`, with `more` attributes (each with its leading blank).
std::string svg_rect(double x, double y, double w, double h, const std::string &fill, const std::string &more = "");

} // namespace linux_layer
