// A copy of what the program has put on the screen, kept so that the screen
// can be drawn again after Ctrl-Z and fg: the terminal's alternate screen
// comes back empty, and the program itself draws only what changes.
#pragma once

#include "platform/shared/vt52_parser.h"

#include <cstddef>

namespace linux_layer {

class shadow_screen {
public:
    static constexpr int rows = 24, columns = 80;

    shadow_screen();

    // Follows the program's VT52 screen bytes.
    void feed(const char *bytes, std::size_t length);

    // The whole screen as ANSI bytes, cursor last; `out` must hold redraw_size.
    std::size_t redraw(char *out) const;
    static constexpr std::size_t redraw_size = 16 + rows * (columns + 12) + 16;

private:
    void put(unsigned char byte);
    void clear();

    char cells_[rows][columns];
    int row_ = 0, col_ = 0;
    vt52_parser parser_;
};

} // namespace linux_layer
