// Turns the program's VT52 screen bytes into what ANSI terminals understand.
#pragma once

#include "platform/shared/vt52_parser.h"

#include <cstddef>

namespace linux_layer {

// ESC E becomes cursor home and erase display, ESC Y row col becomes CSI row;col H;
// every other byte passes untouched.  The state carries over between calls,
// so a sequence split across two writes still translates.
class vt52_to_ansi {
public:
    // Translates `length` bytes of `in` into `out`, which must hold
    // max_output(length) bytes; returns the number of bytes written.
    std::size_t translate(const char *in, std::size_t length, char *out);

    // Bytes of a sequence that was begun but never finished, given back raw.
    std::size_t flush(char *out);

    static constexpr std::size_t max_output(std::size_t length) { return length * 8 + 8; }

private:
    vt52_parser parser_;
};

} // namespace linux_layer
