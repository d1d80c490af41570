#include "terminal/vt52_sequences.h"

namespace linux_layer {

namespace {

constexpr char escape = '\033';
constexpr unsigned address_offset = 31; // a VT52 address is 32 plus the 0-based place

} // namespace

char *put_vt52_clear_screen(char *out)
{
    *out++ = escape;
    *out++ = 'E';
    return out;
}

char *put_vt52_cursor_move(char *out, unsigned row, unsigned column)
{
    *out++ = escape;
    *out++ = 'Y';
    *out++ = static_cast<char>(row + address_offset);
    *out++ = static_cast<char>(column + address_offset);
    return out;
}

} // namespace linux_layer
