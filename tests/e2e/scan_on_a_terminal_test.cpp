// The real cf --scan in a pseudo-terminal of 80 x 24, over sim: drives: the
// map's cells show each track's or range's worst sector where the layout
// puts it, the cell being read is marked (reverse video, or the cursor in
// VT52 mode), and whatever ends the scan, the terminal is given back as it
// was, with the summary left in view.
#include "e2e_support.h"

#include <csignal>
#include <sys/wait.h>
#include <termios.h>

namespace {

using namespace std::chrono_literals;

// A 1.44 MB disk, slow enough to watch: track C33 H1 always fails, sector
// 500 (C13 H1) needs three tries every pass; 160 reads of 6 ms a pass.
const std::string floppy = "sim:sectors=2880,geometry=80x2x18,latency=6,bad=1206-1223,soft=500:3@1";

// The rows of head 0's and head 1's cells, under the heading, the ruler and each head's label.
constexpr int head_0_row = 4, head_1_row = 6;

std::unique_ptr<pty_session> scan_in_terminal(const std::string &term, const std::vector<std::string> &args)
{
    std::vector<std::string> all = {"TERM=" + term, cf_binary};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<pty_session>("/usr/bin/env", all);
}

// The one reversed cell on the rows of cells, as {row, column}; {0, 0} if none or several.
std::pair<int, int> reversed_cell(const screen_model &s, std::initializer_list<int> rows)
{
    std::pair<int, int> found{0, 0};
    int seen = 0;
    for (int row : rows)
        for (int column = 1; column <= 80; ++column)
            if (s.reversed(row, column)) {
                found = {row, column};
                ++seen;
            }
    return seen == 1 ? found : std::pair<int, int>{0, 0};
}

bool same_modes(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Every line of the summary, from its first line on, stays on the screen cf leaves behind.
void expect_summary_in_view(const screen_model &s, const std::vector<std::string> &lines)
{
    EXPECT_FALSE(s.on_alternate_screen());
    std::string rows = s.dump();
    for (const std::string &line : lines)
        EXPECT_NE(rows.find(line), std::string::npos) << line << "\n" << rows;
}

TEST(scan_on_a_terminal, ansi_cells_show_each_tracks_worst_sector_and_reverse_the_one_being_read)
{
    auto cf = scan_in_terminal("xterm", {"-a", floppy, "--scan", "A", "--passes", "50"});
    const pty_session &watched = *cf;
    // Mid-way through the first pass: every track before the reversed one is read, none after.
    ASSERT_TRUE(cf->wait_for([](const screen_model &s) {
        return s.row(head_1_row).size() > 40 && s.row(head_1_row).size() < 70;
    })) << watched.screen().dump();
    const screen_model &s = cf->screen();
    SCOPED_TRACE(s.dump());
    EXPECT_EQ(s.row(2).substr(0, 32), "0         10        20        30");
    EXPECT_EQ(s.row(3), "head 0");
    EXPECT_EQ(s.row(5), "head 1");
    std::string head_0 = s.full_row(head_0_row), head_1 = s.full_row(head_1_row);
    EXPECT_EQ(head_1.substr(0, 34), std::string(13, '.') + "s" + std::string(19, '.') + "X");
    EXPECT_EQ(head_0.substr(0, 34), std::string(34, '.'));
    auto [row, column] = reversed_cell(s, {head_0_row, head_1_row});
    ASSERT_NE(row, 0) << "one cell reversed";
    // Tracks go C0 H0, C0 H1, C1 H0...: what lies past the one being read is not read yet.
    for (int c = column + 1; c <= 80; ++c) {
        EXPECT_EQ(head_1[static_cast<std::size_t>(c - 1)], ' ') << c;
        EXPECT_EQ(head_0[static_cast<std::size_t>(c - 1)], ' ') << c;
    }
    EXPECT_NE(s.row(8).find("pass 1 of 50    sector "), std::string::npos);
    EXPECT_NE(s.row(10).find("worst track C33 H1"), std::string::npos);

    // In the second pass the marks of the first stay.
    ASSERT_TRUE(cf->wait_for([](const screen_model &t) { return t.row(8).starts_with("pass 2 of 50"); }, 20s));
    cf->send("x");
    EXPECT_EQ(cf->wait_exit() >> 8, 9);
    cf->wait_for_output("loop on the worst track");
    expect_summary_in_view(cf->screen(), {"cf: scanned A: sectors 0 to 2879, 1 pass of 50",
                                          "cf:   1206+18 (C33 H1 S1): 18 failed every pass",
                                          "cf: loop on the worst track with: cf -a IMAGE --read A:1206+18 --for 1h"});
    EXPECT_TRUE(same_modes(cf->modes(), cf->initial_modes()));
}

TEST(scan_on_a_terminal, vt52_draws_the_map_by_cursor_addresses_with_the_cursor_on_the_cell_being_read)
{
    auto cf = scan_in_terminal("vt52", {"-a", floppy, "--scan", "A", "--passes", "50"});
    // At rest between two reads, the cursor stands on the cell being read.
    ASSERT_TRUE(cf->wait_for([&](const screen_model &s) {
        const std::string &out = cf->output();
        return s.row(head_1_row).size() > 40 && all_output_read(*cf) && out.size() > 4 &&
               out.compare(out.size() - 4, 2, "\033Y") == 0 &&
               (s.cursor_row() == head_0_row || s.cursor_row() == head_1_row);
    })) << cf->screen().dump();
    const screen_model &s = cf->screen();
    SCOPED_TRACE(s.dump());
    EXPECT_EQ(cf->output().find("\033["), std::string::npos) << "no ANSI sequence in VT52 mode";
    std::string head_1 = s.full_row(head_1_row);
    EXPECT_EQ(head_1.substr(13, 1), "s");
    EXPECT_EQ(head_1.substr(33, 1), "X");
    // The cell under the cursor is the last one drawn: nothing past it is read.
    EXPECT_EQ(s.full_row(head_0_row).find_last_not_of(' ') + 1,
              static_cast<std::size_t>(s.cursor_column() - (s.cursor_row() == head_0_row ? 1 : 0)));
    cf->send("x");
    EXPECT_EQ(cf->wait_exit() >> 8, 9);
    cf->wait_for_output("loop on the worst track");
    expect_summary_in_view(cf->screen(), {"cf: scanned A: sectors 0 to 2879"});
    EXPECT_TRUE(same_modes(cf->modes(), cf->initial_modes()));
}

TEST(scan_on_a_terminal, a_medium_without_tracks_is_drawn_in_equal_ranges)
{
    // 100,000 sectors in 90-sector cells: sector 50,000 falls in cell 555, the 76th cell of the 7th row of cells.
    auto cf = scan_in_terminal("xterm", {"-a", "sim:sectors=100000,latency=20,bad=50000", "--scan", "A", "--passes",
                                         "50"});
    ASSERT_TRUE(cf->wait_for([](const screen_model &s) { return s.row(8).size() == 80; }, 20s))
        << cf->screen().dump();
    const screen_model &s = cf->screen();
    SCOPED_TRACE(s.dump());
    EXPECT_EQ(s.row(1), "cf --scan  sectors 0 to 99999, a cell 90 sectors");
    EXPECT_EQ(s.full_row(8).substr(74, 3), ".X.");
    EXPECT_EQ(s.full_row(2), std::string(80, '.'));
    cf->send("x");
    EXPECT_EQ(cf->wait_exit() >> 8, 1);
}

TEST(scan_on_a_terminal, sigterm_gives_the_terminal_back_and_ends_by_the_signal)
{
    scratch_dir dir;
    auto cf = scan_in_terminal("xterm", {"-a", floppy, "--scan", "A", "--passes", "50", "--map", dir.file("map")});
    ASSERT_TRUE(cf->wait_for([](const screen_model &s) { return s.row(head_0_row).size() > 10; }));
    ASSERT_TRUE(cf->wait_for_modes([&](const termios &t) { return !same_modes(t, cf->initial_modes()); }));
    kill(cf->pid(), SIGTERM);
    int status = cf->wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(same_modes(cf->modes(), cf->initial_modes()));
    EXPECT_FALSE(cf->screen().on_alternate_screen());
    EXPECT_NE(read_file(dir.file("map")).find("\npass: 1 "), std::string::npos) << read_file(dir.file("map"));
}

TEST(scan_on_a_terminal, a_finished_scan_shows_its_last_pass_not_the_one_after)
{
    auto cf = scan_in_terminal("xterm", {"-a", "sim:sectors=1440,geometry=80x1x18,bad=700", "--scan", "A", "--passes",
                                         "2"});
    EXPECT_EQ(cf->wait_exit() >> 8, 1);
    cf->wait_for_output("worst tracks");
    std::size_t left = cf->output().rfind("\033[?1049l");
    ASSERT_NE(left, std::string::npos);
    screen_model last;
    last.feed(cf->output().substr(0, left));
    EXPECT_TRUE(last.row(6).starts_with("pass 2 of 2    sector 1439  C79 H0 S18")) << last.dump();
}

} // namespace
