// The painting of the ANSI screen on any bytes from the program, painted
// after any of its writes: it must not crash, must never write past its
// room, and a terminal shown every painting must show what the shadow screen
// holds, cursor and all, and each cell reversed where it was asked to be.
// Now and then the terminal writes on its own (its echo of a typed line),
// and what the painter was told of it must suffice.
#include "support/screen_model.h"
#include "terminal/screen_painter.h"
#include "terminal/shadow_screen.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace linux_layer;

using reverse_cells = bool[screen_picture::rows][screen_picture::columns];

void paint(screen_painter &painter, const shadow_screen &shadow, const reverse_cells &reverse, screen_model &terminal)
{
    screen_picture picture{};
    for (int r = 0; r < screen_picture::rows; ++r) {
        picture.row[r] = shadow.row(r);
        picture.reverse[r] = reverse[r];
    }
    picture.cursor_row = shadow.cursor_row();
    picture.cursor_column = shadow.cursor_column();
    std::string out(screen_painter::paint_room + 1, '\x7f');
    std::size_t n = painter.paint(picture, out.data());
    if (n > screen_painter::paint_room || out[screen_painter::paint_room] != '\x7f')
        std::abort();
    out.resize(n);
    terminal.feed(out);
}

} // namespace

// The input: a byte of control, then up to that many bytes (mod 64) of the
// program's output, again and again.  The control's high bit has the
// terminal echo a few characters and a new line first; the next bit turns
// the cell under the cursor to reverse video or back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    shadow_screen shadow;
    screen_painter painter;
    screen_model terminal;
    reverse_cells reverse = {};
    std::size_t at = 0;
    while (at < size) {
        std::uint8_t control = data[at++];
        std::size_t length = control % 64;
        if (length > size - at)
            length = size - at;
        shadow.feed(reinterpret_cast<const char *>(data + at), length);
        at += length;
        if (control & 0x40) {
            bool &cell = reverse[shadow.cursor_row()][shadow.cursor_column()];
            cell = !cell;
        }
        if (control & 0x80) {
            paint(painter, shadow, reverse, terminal);
            terminal.feed("42\r\n");
            painter.forget_from_cursor();
        }
        paint(painter, shadow, reverse, terminal);
    }
    for (int r = 0; r < shadow_screen::rows; ++r) {
        if (terminal.full_row(r + 1) != std::string(shadow.row(r), shadow_screen::columns))
            std::abort();
        for (int c = 0; c < shadow_screen::columns; ++c)
            if (terminal.reversed(r + 1, c + 1) != reverse[r][c])
                std::abort();
    }
    if (terminal.cursor_row() != shadow.cursor_row() + 1 || terminal.cursor_column() != shadow.cursor_column() + 1)
        std::abort();
    return 0;
}
