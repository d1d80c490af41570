// The exact bytes that reach the screen, and where they land.
#include "fake/run_program.h"
#include "src/screen.h"
#include "src/test_state.h"

#include <gtest/gtest.h>

namespace {

// Compares what the program sends to the screen byte by byte, and also the rows that result once
// those bytes are played into a screen model. The cursor and status tests call the functions
// directly after a reset, while the menu and prompt tests run the whole program with no keys.
// Since quitting clears the screen, the rows are taken from the picture just before the quit.
struct cursor_case {
    int row, col;
    std::string bytes;
};

class cursor_address : public testing::TestWithParam<cursor_case> {};

TEST_P(cursor_address, writes_vt52_address_or_refuses)
{
    reset_fake();
    // The cast narrows to a signed byte, so 200 arrives as -56 and must be refused like any row
    // below 1.
    move_cursor(static_cast<std::int8_t>(GetParam().row), static_cast<std::int8_t>(GetParam().col));
    // The whole output is compared, so a refused position must print the message and send no
    // address at all.
    EXPECT_EQ(fake().screen, GetParam().bytes);
}

// Each coordinate is sent as its value plus 31: row 24 is 55, '7', and column 80 is 111, 'o'. The
// rows 0 and 25 and the columns 0 and 81 lie just outside the limits.
INSTANTIATE_TEST_SUITE_P(cases, cursor_address,
                         testing::Values(cursor_case{1, 1, "\033Y  "}, cursor_case{24, 80, "\033Y7o"},
                                         cursor_case{6, 1, "\033Y% "}, cursor_case{0, 1, "Value out of range\n"},
                                         cursor_case{25, 1, "Value out of range\n"},
                                         cursor_case{1, 0, "Value out of range\n"},
                                         cursor_case{1, 81, "Value out of range\n"},
                                         // Taken as signed 8-bit values: 200 is negative.
                                         cursor_case{200, 1, "Value out of range\n"}),
                         [](const auto &row) {
                             // Built from the values before the cast, because a minus sign is not
                             // allowed in a test name.
                             return "row_" + std::to_string(row.param.row) + "_column_" +
                                    std::to_string(row.param.col);
                         });

TEST(status_line, shows_drive_sector_side_count_with_trailing_blanks)
{
    reset_fake();
    // The status line is drawn from the global state, which earlier tests may have changed.
    state = test_state{};
    // Drives count from 1 here, so 1 shows as A; the requests in the read tests count from 0.
    state.test_drive = 1;
    show_status();
    EXPECT_EQ(fake().screen, "\033Y% \r    Test Drive = A  Sector = 0    Side = 0   Number Sectors To Read = 1       "
                             "\033Y3 ");
}

TEST(status_line, longest_is_83_characters_and_any_drive_letter_shows)
{
    reset_fake();
    state = test_state{};
    state.test_drive = 3;
    state.side = 1;
    state.start_sector = 2390;
    state.sector_count = 100;
    show_status();
    // Cuts the four-byte cursor address off each end, which leaves the carriage return and the
    // text.
    std::string text = fake().screen.substr(4, fake().screen.size() - 8);
    ASSERT_EQ(text.front(), '\r');
    // The visible part ends at column 76 and seven blanks follow, so only blanks pass column 80.
    EXPECT_EQ(text.size() - 1, 83u);
    EXPECT_EQ(text.substr(1), "    Test Drive = C  Sector = 2390    Side = 1   Number Sectors To Read = 100       ");
}

TEST(start_up_screen, menu_lands_on_its_rows)
{
    fake_platform &f = run_program("");
    // Everything before the quit's clear.
    screen_model screen = screen_before_quit(f.screen);
    EXPECT_EQ(screen.row(1), "                    KORVANDEL v1.2");
    EXPECT_FALSE(screen.row(3).empty());
    EXPECT_FALSE(screen.row(4).empty());
    EXPECT_EQ(screen.row(6), "    Test Drive = B  Sector = 0    Side = 0   Number Sectors To Read = 1");
    const char *items[] = {
        "                 (0) - Select Side 0 (Single Sided Floppy)",
        "                 (1) - Select Side 1 (Double Sided Floppy)",
        "                 (A) - Select Drive A:",
        "                 (B) - Select Drive B:",
        "                 (S) - Start Physical Sector Number",
        "                 (N) - Enter Number Of Sectors To Read",
        "                 (R) - Read Sector(s) Continously",
    };
    // The seven items fill rows 9 to 15; row 16 stays blank before the quit line on 17.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(screen.row(9 + i), items[i]);
    EXPECT_EQ(screen.row(17), "                 (Q) - Quit");
    for (int blank : {2, 5, 7, 8, 16, 18, 19, 21})
        EXPECT_EQ(screen.row(blank), "") << "row " << blank << "\n" << screen.dump();
    EXPECT_EQ(screen.row(20), "Enter Choice... Q");
    // The credit lines fit the 80 columns.
    EXPECT_EQ(screen.full_row(3).back(), ' ');
    EXPECT_EQ(screen.full_row(4).back(), ' ');
}

TEST(start_up_screen, begins_with_clear_on_console_and_menu_from_home)
{
    fake_platform &f = run_program("");
    EXPECT_EQ(f.screen.substr(0, 4), "\033E\033Y");
    // The console record holds the two clears alone, while the screen record holds the menu too.
    EXPECT_EQ(f.console, "\033E\033E"); // start-up and quit clear the console
    EXPECT_EQ(f.screen.substr(2, 4), "\033Y  ");
}

TEST(prompt, blanks_55_columns_then_prompts_from_column_1)
{
    fake_platform &f = run_program("");
    // The blanks must come before the carriage return, or they would wipe the new prompt. The
    // final Q is the echoed key that ends the run.
    std::string expected = std::string("\033Y3 ") + std::string(55, ' ') + "\rEnter Choice... Q";
    EXPECT_NE(f.screen.find(expected), std::string::npos);
}

} // namespace
