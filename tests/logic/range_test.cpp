// The rules that keep the run of sectors inside the disk type.
#include "fake/run_program.h"
#include "src/cf.h"
#include "src/test_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Replays keys and typed lines through the command loop and compares the side, start sector and
// count left in the global state with the expected values. Three tables feed the same checker,
// each with its own disk types, so one set of invariants is tried on several disk sizes. The fake
// has to be loaded before the loop starts, because the loop takes its disk types, keys and lines
// from it. The closing tests look at the record as it starts and at the prompts on the screen.
struct range_case {
    const char *name;
    const char *keys;                // commands, each S and N taking the next line
    std::vector<std::string> lines;  // what the operator types at S and N
    int side;
    int start_sector;
    int sector_count;
};

// The shortened count is what remains up to the last sector: from 1200 to 1223 that is 1223 - 1200
// + 1 = 24. Going back to side 0 keeps the distance from the end: 2000 lies 390 before 2390, so
// the run starts at 1223 - 390 = 833.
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

// Runs the program on disk types of `types` and checks the case's outcome
// and the invariants that hold whenever the loop waits for a key.
void check_range_case(const range_case &c, disk_types types)
{
    // The fake is one shared object, so it is reset before loading; otherwise keys or lines of an
    // earlier case could leak into this one.
    reset_fake();
    fake().types = types;
    // The tables hold no Q, so the loop has to end by itself once these keys are used up.
    fake().keys.assign(c.keys, c.keys + std::strlen(c.keys));
    fake().lines.assign(c.lines.begin(), c.lines.end());
    command_loop();
    EXPECT_EQ(state.side, c.side);
    EXPECT_EQ(state.start_sector, c.start_sector);
    EXPECT_EQ(state.sector_count, c.sector_count);
    // The types hold sector counts while sectors are numbered from 0, hence the minus one. The
    // side 1 figure counts the sectors of both sides: 2391 gives a last sector of 2390.
    int last = (state.side == 0 ? types.side0_sectors : types.side1_sectors) - 1;
    EXPECT_EQ(state.last_sector, last);
    EXPECT_LE(state.start_sector, state.last_sector);
    EXPECT_LE(state.sector_count, max_sector_count);
    // A count of 0 is a legal entry and has no last sector, so the end of the run is checked only
    // from 1 upwards.
    if (state.sector_count >= 1) {
        EXPECT_LE(state.start_sector + state.sector_count - 1, state.last_sector);
    }
}

// The name becomes part of the test's name, so it must be unique within its table and hold only
// letters, digits and underscores.
std::string case_name(const testing::TestParamInfo<range_case> &row) { return row.param.name; }

class range_rules : public testing::TestWithParam<range_case> {};

TEST_P(range_rules, keeps_run_inside_disk)
{
    // The two counts differ by 1167, which is the shift when side 0 is chosen again: 2000 becomes
    // 833.
    check_range_case(GetParam(), {1224, 2391});
}

INSTANTIATE_TEST_SUITE_P(cases, range_rules, testing::ValuesIn(range_cases), case_name);

// The same rules on 720 KB and 1.44 MB PC disks: last sectors 1439 and 2879,
// 1440 apart.
const range_case pc_range_cases[] = {
    {"run_near_end_of_side_1_is_shortened", "1SN", {"2870", "100"}, 1, 2870, 10},
    {"side_0_keeps_distance_from_end", "1S0", {"2000"}, 0, 560, 1},
    {"side_0_keeps_distance_and_count", "1SN0", {"2000", "100"}, 0, 560, 100},
    {"run_from_last_sector_of_side_0", "SN", {"1439", "100"}, 0, 1439, 1},
    {"run_near_end_of_side_0_stays_short_on_side_1", "SN1", {"1400", "100"}, 1, 1400, 40},
    {"last_sector_of_side_1_to_side_0", "1SN0", {"2879", "50"}, 0, 1439, 1},
    {"first_sector_of_side_1_half_to_side_0", "1S0", {"1440"}, 0, 0, 1},
    {"entry_beyond_side_0", "S", {"5000"}, 0, 1439, 1},
    {"entry_beyond_side_1", "1S", {"5000"}, 1, 2879, 1},
    {"entry_of_exactly_1439", "S", {"1439"}, 0, 1439, 1},
    {"sector_past_the_classic_types", "1SN", {"2390", "100"}, 1, 2390, 100},
};

// A fixture of its own gives this table its own suite, so row names such as entry_beyond_side_0
// may appear in both tables.
class pc_range_rules : public testing::TestWithParam<range_case> {};

TEST_P(pc_range_rules, keeps_run_inside_disk)
{
    // The last sectors are 1439 and 2879. A run from 2870 keeps 2879 - 2870 + 1 = 10 sectors, and
    // 2000 moves to 560 on side 0.
    check_range_case(GetParam(), {1440, 2880});
}

INSTANTIATE_TEST_SUITE_P(cases, pc_range_rules, testing::ValuesIn(pc_range_cases), case_name);

// Types at the edges of what the platform may give.
struct edge_types_case {
    range_case c;
    disk_types types;
};

// With 100 sectors on side 0, sector 500 lies 2379 before the end, more than side 0 holds, so the
// start stops at 0; 2800 lies 79 before it and becomes 99 - 79 = 20. On the largest disk, 65534 +
// 100 - 1 = 65633 does not fit 16 bits: a wrapped sum would be 97 and seem to lie inside the disk.
const edge_types_case edge_types_cases[] = {
    // Side 0 is shorter than the distance from the end: the run starts at 0.
    {{"short_side_0_starts_at_0", "1S0", {"500"}, 0, 0, 1}, {100, 2880}},
    {{"short_side_0_keeps_distance_where_it_can", "1S0", {"2800"}, 0, 20, 1}, {100, 2880}},
    {{"one_sector_disk", "SN", {"5", "100"}, 0, 0, 1}, {1, 2}},
    {{"two_sector_disk", "1SN", {"5", "100"}, 1, 1, 1}, {1, 2}},
    {{"two_sector_disk_to_side_0", "1S0", {"1"}, 0, 0, 1}, {1, 2}},
    {{"largest_disk_last_sector", "1SN", {"65535", "100"}, 1, 65534, 1}, {65534, 65535}},
    {{"largest_disk_to_side_0", "1S0", {"65534"}, 0, 65533, 1}, {65534, 65535}},
    {{"largest_disk_long_run", "1SN", {"65000", "100"}, 1, 65000, 100}, {65534, 65535}},
};

class edge_range_rules : public testing::TestWithParam<edge_types_case> {};

TEST_P(edge_range_rules, keeps_run_inside_disk)
{
    check_range_case(GetParam().c, GetParam().types);
}

// The row here wraps a range_case, so case_name does not accept it and the name is taken from the
// inner case.
INSTANTIATE_TEST_SUITE_P(cases, edge_range_rules, testing::ValuesIn(edge_types_cases),
                         [](const auto &row) { return std::string(row.param.c.name); });

TEST(range_start, record_starts_on_side_0_of_the_platform_types)
{
    // No keys are loaded, so the values checked below come from start-up and not from a command.
    reset_fake();
    fake().types = {1440, 2880};
    command_loop();
    EXPECT_EQ(state.side, 0);
    EXPECT_EQ(state.last_sector, 1439);
    EXPECT_EQ(state.start_sector, 0);
    EXPECT_EQ(state.sector_count, 1);
}

TEST(range_prompts, each_entry_blanks_row_20_and_prompts)
{
    fake_platform &f = run_program("SN", {"5", "6"});
    for (const char *prompt : {"\rEnter Beginning Sector.... ", "\rEnter Number Of Sectors To Read.... "}) {
        // A VT52 address sends row and column each with 31 added: '3' is 51, so row 20, and the
        // blank is column 1. The blanks wipe the old prompt before the carriage return starts the
        // new one.
        std::string expected = std::string("\033Y3 ") + std::string(55, ' ') + prompt;
        EXPECT_NE(f.screen.find(expected), std::string::npos) << prompt;
    }
    // Quitting clears the screen, so the row is read from the picture just before that.
    EXPECT_EQ(screen_before_quit(f.screen).row(6),
              "    Test Drive = B  Sector = 5    Side = 0   Number Sectors To Read = 6");
}

} // namespace
