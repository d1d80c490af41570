// The scan's screen rendered into a model terminal: the map's cells at the
// places of their tracks or ranges, the ruler, the cell being read, and
// the figures below the map.
#include "scan/scan_picture.h"
#include "support/case_name.h"
#include "support/screen_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace linux_layer;
using namespace std::chrono_literals;

// A scan's state: every sector below `read_to` read at the first try, but
// those given a mark of their own.
struct scan_state {
    std::uint64_t read_to = 0;
    std::map<std::uint64_t, cell_mark> marks;
    mutable int asked = 0;

    static cell_mark worst(const void *state, std::uint64_t from, std::uint64_t n)
    {
        const auto &s = *static_cast<const scan_state *>(state);
        ++s.asked;
        const std::string order = " .-sxX";
        cell_mark mark = from < s.read_to ? cell_mark::first_try : cell_mark::unread;
        for (auto at = s.marks.lower_bound(from); at != s.marks.end() && at->first < from + n; ++at)
            if (order.find(static_cast<char>(at->second)) > order.find(static_cast<char>(mark)))
                mark = at->second;
        return mark;
    }
};

scan_view view_of(const scan_state &state, std::uint64_t count, geometry shape)
{
    scan_view view;
    view.count = count;
    view.shape = shape;
    view.worst = scan_state::worst;
    view.state = &state;
    view.position = state.read_to;
    return view;
}

struct rendered {
    explicit rendered(painter_dialect dialect = painter_dialect::ansi) : painter(dialect) {}
    std::string show(const scan_view &view)
    {
        std::string out(screen_painter::paint_room, '\0');
        out.resize(render_scan(picture, painter, view, out.data()));
        terminal.feed(out);
        return out;
    }
    char at(int row, int column) const { return terminal.full_row(row).at(static_cast<std::size_t>(column - 1)); }

    scan_picture picture;
    screen_painter painter;
    screen_model terminal;
};

struct expected_cell {
    int row, column; // 1-based on the screen
    char mark;
};

struct layout_case {
    std::string name;
    std::uint64_t first, count;
    geometry shape;
    std::uint64_t read_to;
    std::vector<std::pair<std::uint64_t, cell_mark>> marks;
    std::vector<expected_cell> cells;
    int reverse_row, reverse_column;                 // the cell being read
    std::vector<std::pair<int, std::string>> lines;  // rows that begin so
    void (*figures)(scan_view &);                    // what the scan tells beside the map
};

constexpr geometry floppy{80, 2, 18, 512, 1, false};
constexpr geometry eighty_three{83, 2, 18, 512, 1, false};
constexpr geometry swapped_floppy{80, 2, 18, 512, 1, true};
constexpr std::uint64_t two_tb = 2'000'000'000'000 / 512;

// Floppy: C2 H1 is track 5, sectors 90 to 107; C79 H0 track 158 from 2844.
// 83 cylinders: two a cell, so C80 and C81 share column 41, C82 is alone in 42.
// 2 TB: 1,120 cells of 3,487,724 sectors; sector 3e9 in cell 860.
const layout_case layouts[] = {
    {"floppy_80x2x18", 0, 2880, floppy, 1206,
     {{100, cell_mark::all_failed}, {2850, cell_mark::soft}, {1300, cell_mark::some_failed}},
     {{4, 1, '.'}, {6, 3, 'X'}, {4, 80, 's'}, {6, 34, ' '}, {6, 33, '.'}, {4, 34, '.'}, {4, 37, 'x'}, {6, 37, ' '}},
     6, 34,
     {{1, "cf --scan  sectors 0 to 2879  80x2x18, a cell a track"},
      {2, "0         10        20        30        40        50        60        70"},
      {3, "head 0"},
      {5, "head 1"},
      {8, "pass 2 of 5    sector 1206  C33 H1 S1"},
      {9, "36 sectors/s  18 KB/s    elapsed 1 min 20 s    left 40.0 s"},
      {10, "failed 2 sectors    soft 1 sector    worst track C2 H1"}},
     [](scan_view &view) {
         view.pass = 2;
         view.passes = 5;
         view.elapsed = 80s;
         view.estimated_left = 40s;
         view.sectors_per_second = 36.2;
         view.failed_sectors = 2;
         view.soft_sectors = 1;
         view.worst_track = place{2, 1, 11};
     }},
    {"floppy_83_cylinders", 0, 83 * 36, eighty_three, 83 * 36,
     {{81 * 36 + 5, cell_mark::soft}, {82 * 36 + 17, cell_mark::all_failed}, {82 * 36 + 18, cell_mark::tries_unknown}},
     {{4, 41, 's'}, {4, 42, 'X'}, {6, 42, '-'}, {6, 41, '.'}, {4, 43, ' '}},
     0, 0,
     {{1, "cf --scan  sectors 0 to 2987  83x2x18, a cell 2 cylinders of a head"},
      {2, "0    10   20   30   40   50   60   70   80"},
      {8, "pass 3, 59 min 12 s left    sector 2988"}},
     [](scan_view &view) {
         view.pass = 3;
         view.time_left_of_limit = 3552s;
     }},
    // Logical head 0 is the disk's head 1: each sector shows on its disk head's row.
    {"floppy_with_swapped_sides", 0, 2880, swapped_floppy, 18,
     {{0, cell_mark::all_failed}},
     {{6, 1, 'X'}, {4, 1, ' '}},
     4, 1,
     {{3, "head 0"}, {8, "pass 1    sector 18  C0 H0 S1"}},
     [](scan_view &) {}},
    {"disk_2_tb_without_tracks", 0, two_tb, {}, two_tb - 1,
     {{3'000'000'000, cell_mark::some_failed}},
     {{12, 61, 'x'}, {2, 1, '.'}, {15, 79, '.'}, {15, 80, '.'}},
     15, 80,
     {{1, "cf --scan  sectors 0 to 3906249999, a cell 3487724 sectors"},
      {17, "pass 1 of 1    sector 3906249999"},
      {19, "failed 1 sector    soft 0 sectors"},
      {20, "Drive not ready"}},
     [](scan_view &view) {
         view.passes = 1;
         view.failed_sectors = 1;
         view.not_ready = true;
     }},
};

class scan_layout : public testing::TestWithParam<layout_case> {};

TEST_P(scan_layout, cells_ruler_and_figures_stand_where_they_belong)
{
    const layout_case &c = GetParam();
    scan_state state;
    state.read_to = c.read_to;
    for (const auto &[sector, mark] : c.marks)
        state.marks[sector] = mark;
    scan_view view = view_of(state, c.count, c.shape);
    view.first = c.first;
    c.figures(view);
    rendered screen;
    screen.show(view);
    SCOPED_TRACE(screen.terminal.dump());
    for (const expected_cell &cell : c.cells)
        EXPECT_EQ(screen.at(cell.row, cell.column), cell.mark) << cell.row << "," << cell.column;
    for (const auto &[row, text] : c.lines)
        EXPECT_EQ(screen.terminal.row(row).substr(0, text.size()), text) << row;
    for (int row = 1; row <= 24; ++row)
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(screen.terminal.reversed(row, column), row == c.reverse_row && column == c.reverse_column)
                << row << "," << column;
    for (int row = 1; row <= 24; ++row)
        EXPECT_LE(screen.terminal.row(row).size(), 80u);
}

INSTANTIATE_TEST_SUITE_P(, scan_layout, testing::ValuesIn(layouts),
                         [](const testing::TestParamInfo<layout_case> &param) { return case_name(param.param.name); });

// A VT52 has no reverse video: the cursor stands on the cell being read.
TEST(scan_screen, vt52_puts_the_cursor_on_the_cell_being_read)
{
    scan_state state;
    state.read_to = 1206;
    rendered screen(painter_dialect::vt52);
    std::string bytes = screen.show(view_of(state, 2880, floppy));
    EXPECT_EQ(bytes.find("\033["), std::string::npos) << "no ANSI sequence";
    EXPECT_EQ(screen.terminal.cursor_row(), 6);
    EXPECT_EQ(screen.terminal.cursor_column(), 34);
    EXPECT_EQ(screen.at(6, 33), '.');
    EXPECT_FALSE(screen.terminal.reversed(6, 34));
}

// After a read the screen asks for the cells that read covered, not for
// the whole map, and sends only what changed.
TEST(scan_screen, a_read_redraws_only_its_own_cells)
{
    scan_state state;
    state.read_to = 36;
    rendered screen;
    scan_view view = view_of(state, 2880, floppy);
    screen.show(view);
    state.read_to = 54;
    state.marks[40] = cell_mark::soft; // track 2: C1 H0
    view.position = 54;
    state.asked = 0;
    std::string bytes = screen.show(view);
    EXPECT_LE(state.asked, 3);
    EXPECT_EQ(screen.at(4, 2), 's');
    EXPECT_EQ(screen.at(6, 2), ' ');
    EXPECT_TRUE(screen.terminal.reversed(6, 2));
    EXPECT_FALSE(screen.terminal.reversed(4, 2));
    EXPECT_LT(bytes.size(), 60u) << bytes;
    // A new pass draws the whole map again: what the last pass left shows.
    state.marks[2000] = cell_mark::all_failed;
    view.pass = 2;
    view.position = 0;
    screen.show(view);
    EXPECT_EQ(screen.at(6, 56), 'X'); // C55 H1
    EXPECT_TRUE(screen.terminal.reversed(4, 1));
}

// The end of the scan: the cursor below everything, where the summary can start.
TEST(scan_screen, at_the_end_the_cursor_stands_below_the_figures)
{
    scan_state state;
    state.read_to = 2880;
    rendered screen;
    scan_view view = view_of(state, 2880, floppy);
    screen.show(view);
    screen.picture.put_cursor_below();
    std::string out(screen_painter::paint_room, '\0');
    out.resize(screen.painter.paint(screen.picture.picture(), out.data()));
    screen.terminal.feed(out);
    EXPECT_EQ(screen.terminal.cursor_row(), 13);
    EXPECT_EQ(screen.terminal.cursor_column(), 1);
    for (int row = 13; row <= 24; ++row)
        EXPECT_EQ(screen.terminal.row(row), "") << row;
}

} // namespace
