// The rules that keep the run of sectors inside the disk type.
#include "cf.h"
#include "fake/run_program.h"
#include "test_state.h"

#include <gtest/gtest.h>

namespace {

// Checks the run of sectors through run_program, which takes a case's keys and lines and leaves
// the result in the global state. The expected values rest on the disk types the fake has by
// default, with last sectors 1223 and 2390. After the outcome of each case, the same limits on
// start and count are checked for all of them. A separate test covers the prompts and the status
// line.
struct range_case {
    const char *name;
    const char *keys;                // commands, each S and N taking the next line
    std::vector<std::string> lines;  // what the operator types at S and N
    int side;
    int start_sector;
    int sector_count;
};

// A shortened count replaces the typed one: 100 from sector 1200 becomes 24 and stays 24 on side
// 1, though 1191 sectors would fit there. Choosing side 0 while on side 0 must not shift the
// start, so 700 stays 700. In the last case 2000 is cut to 1223, which leaves room for 1 of the 80
// sectors.
const range_case range_cases[] = {
    {"run_from_last_sector_shrinks_to_one", "SN", {"1223", "100"}, 0, 1223, 1},
    {"run_near_end_is_shortened", "SN", {"1200", "100"}, 0, 1200, 24},
    {"shortened_run_stays_short_on_side_1", "SN1", {"1200", "100"}, 1, 1200, 24},
    {"side_0_keeps_distance_from_end", "1SN0", {"2000", "100"}, 0, 833, 100},
    {"last_sector_of_side_1", "1SN", {"2390", "50"}, 1, 2390, 1},
    {"last_sector_of_side_1_to_side_0", "1SN0", {"2390", "50"}, 0, 1223, 1},
    {"first_sector_past_side_0", "1S0", {"1224"}, 0, 57, 1},
    {"entry_beyond_side_0", "S", {"5000"}, 0, 1223, 1},
    {"entry_beyond_side_1", "1S", {"5000"}, 1, 2390, 1},
    {"entry_of_exactly_1223", "S", {"1223"}, 0, 1223, 1},
    {"count_beyond_limit", "N", {"250"}, 0, 0, 100},
    {"count_of_zero", "N", {"0"}, 0, 0, 0},
    {"count_of_zero_is_never_clipped", "SN", {"1223", "0"}, 0, 1223, 0},
    {"side_0_again_changes_nothing", "SN00", {"700", "30"}, 0, 700, 30},
    {"side_1_keeps_first_sector", "S1", {"900"}, 1, 900, 1},
    {"number_beyond_16_bits_saturates", "1S", {"99999"}, 1, 2390, 1},
    {"empty_line_keeps_value", "SS", {"42", ""}, 0, 42, 1},
    {"text_keeps_value", "SS", {"42", "abc"}, 0, 42, 1},
    {"minus_is_no_number", "NN", {"7", "-3"}, 0, 0, 7},
    {"rest_of_line_is_dropped", "SN", {"12abc", "9"}, 0, 12, 9},
    {"blanks_and_plus_before_number", "N", {"  +8"}, 0, 0, 8},
    {"lower_case_commands", "snsn", {"1000", "50", "2000", "80"}, 0, 1223, 1},
};

class range_rules : public testing::TestWithParam<range_case> {};

TEST_P(range_rules, keeps_run_inside_disk)
{
    const range_case &c = GetParam();
    // The returned fake is not needed here, as the outcome is read from the global state.
    run_program(c.keys, c.lines);
    EXPECT_EQ(state.side, c.side);
    EXPECT_EQ(state.start_sector, c.start_sector);
    EXPECT_EQ(state.sector_count, c.sector_count);
    // The invariants that hold whenever the loop waits for a key.
    EXPECT_EQ(state.last_sector, state.side == 0 ? last_sector_side0 : last_sector_side1);
    EXPECT_LE(state.start_sector, state.last_sector);
    EXPECT_LE(state.sector_count, max_sector_count);
    // With a count of 0 the sum below would name the sector before the start, which says nothing
    // about the run.
    if (state.sector_count >= 1) {
        // For a start of 1200 and a count of 24 the end is 1200 + 24 - 1 = 1223, exactly the last
        // sector.
        EXPECT_LE(state.start_sector + state.sector_count - 1, state.last_sector);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, range_rules, testing::ValuesIn(range_cases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(range_prompts, each_entry_blanks_row_20_and_prompts)
{
    fake_platform &f = run_program("SN", {"5", "6"});
    for (const char *prompt : {"\rEnter Beginning Sector.... ", "\rEnter Number Of Sectors To Read.... "}) {
        // Searching for address, blanks and prompt as one string also proves that nothing is
        // printed between them.
        std::string expected = std::string("\033Y3 ") + std::string(55, ' ') + prompt;
        EXPECT_NE(f.screen.find(expected), std::string::npos) << prompt;
    }
    EXPECT_EQ(screen_before_quit(f.screen).row(6),
              "    Test Drive = B  Sector = 5    Side = 0   Number Sectors To Read = 6");
}

} // namespace
