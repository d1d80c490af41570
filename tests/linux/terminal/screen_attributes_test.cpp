// The painter's reverse cells and its VT52 dialect, for the screens the
// Linux layer draws itself: a terminal shown every painting shows each
// cell's character and attribute, and every painting ends in normal text.
#include "support/screen_model.h"
#include "terminal/screen_painter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using linux_layer::painter_dialect;
using linux_layer::screen_painter;
using linux_layer::screen_picture;

constexpr int rows = screen_picture::rows, columns = screen_picture::columns;

// A picture the test sets cell by cell.
struct own_screen {
    char cells[rows][columns];
    bool reverse[rows][columns] = {};
    int cursor_row = 0, cursor_column = 0;

    own_screen()
    {
        for (auto &row : cells)
            std::fill(std::begin(row), std::end(row), ' ');
    }
    void write(int r, int c, const std::string &text, bool reversed = false)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            cells[r][c + static_cast<int>(i)] = text[i];
            reverse[r][c + static_cast<int>(i)] = reversed;
        }
    }
    screen_picture picture() const
    {
        screen_picture p{};
        for (int r = 0; r < rows; ++r) {
            p.row[r] = cells[r];
            p.reverse[r] = reverse[r];
        }
        p.cursor_row = cursor_row;
        p.cursor_column = cursor_column;
        return p;
    }
};

struct painted {
    explicit painted(painter_dialect dialect) : painter(dialect) {}
    std::string paint(const own_screen &screen)
    {
        std::string out(screen_painter::paint_room + 1, '\x7f');
        std::size_t n = painter.paint(screen.picture(), out.data());
        EXPECT_LE(n, screen_painter::paint_room);
        out.resize(n);
        terminal.feed(out);
        return out;
    }
    // What the terminal shows is the screen; a VT52 shows no reverse cells.
    void expect_terminal_shows(const own_screen &screen) const
    {
        bool ansi = painter.dialect() == painter_dialect::ansi;
        for (int r = 0; r < rows; ++r) {
            EXPECT_EQ(terminal.full_row(r + 1), std::string(screen.cells[r], columns)) << r;
            for (int c = 0; c < columns; ++c)
                EXPECT_EQ(terminal.reversed(r + 1, c + 1), ansi && screen.reverse[r][c]) << r << "," << c;
        }
        EXPECT_EQ(terminal.cursor_row(), screen.cursor_row + 1);
        EXPECT_EQ(terminal.cursor_column(), screen.cursor_column + 1);
    }

    screen_painter painter;
    screen_model terminal;
};

TEST(screen_painter, reverse_cells_switch_the_pen_only_where_they_begin_and_end)
{
    painted p(painter_dialect::ansi);
    own_screen screen;
    screen.write(3, 0, "..", false);
    screen.write(3, 2, "X", true);
    screen.write(3, 3, "..", false);
    EXPECT_EQ(p.paint(screen), "\033[H\033[2J\033[4;1H..\033[7mX\033[m..\033[1;1H");
    // The reverse moves on a cell: those two cells only, and normal text after.
    screen.reverse[3][2] = false;
    screen.reverse[3][3] = true;
    EXPECT_EQ(p.paint(screen), "\033[4;3HX\033[7m.\033[m\033[1;1H");
    // A reversed blank is no blank end to erase.
    screen.write(5, 10, " ", true);
    EXPECT_EQ(p.paint(screen), "\033[6;11H\033[7m \033[m\033[1;1H");
    p.expect_terminal_shows(screen);
}

TEST(screen_painter, vt52_dialect_addresses_the_cursor_and_writes_blanks_for_an_erase)
{
    painted p(painter_dialect::vt52);
    own_screen screen;
    screen.write(0, 0, "head 0");
    screen.write(1, 4, "xX", true);
    screen.cursor_row = 1;
    screen.cursor_column = 5;
    EXPECT_EQ(p.paint(screen), "\033Ehead 0\033Y!$xX\033Y!%");
    screen.write(0, 0, "hd    ");
    EXPECT_EQ(p.paint(screen), "\033Y !d    \033Y!%");
    p.expect_terminal_shows(screen);
}

// Random screens of few characters and attributes, painted one after
// another, with the terminal now and then forgotten: the terminal shows
// each, and no painting outgrows its room, in either dialect.
TEST(screen_painter, any_screens_with_reverse_cells_show_as_painted)
{
    for (painter_dialect dialect : {painter_dialect::ansi, painter_dialect::vt52}) {
        std::mt19937 random(24);
        painted p(dialect);
        own_screen screen;
        for (int step = 0; step < 300; ++step) {
            int changes = static_cast<int>(random() % 200);
            for (int i = 0; i < changes; ++i) {
                int r = static_cast<int>(random() % rows), c = static_cast<int>(random() % columns);
                screen.cells[r][c] = " .x"[random() % 3];
                screen.reverse[r][c] = random() % 4 == 0;
            }
            screen.cursor_row = static_cast<int>(random() % rows);
            screen.cursor_column = static_cast<int>(random() % columns);
            if (step % 37 == 0)
                p.painter.forget();
            p.paint(screen);
            p.expect_terminal_shows(screen);
            if (testing::Test::HasFailure()) {
                ADD_FAILURE() << "step " << step;
                return;
            }
        }
    }
}

TEST(screen_painter, a_screen_reversed_at_every_other_cell_fits_its_room)
{
    painted p(painter_dialect::ansi);
    own_screen screen;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            screen.cells[r][c] = 'x';
            screen.reverse[r][c] = (r + c) % 2 == 0;
        }
    p.paint(screen);
    p.expect_terminal_shows(screen);
}

} // namespace
