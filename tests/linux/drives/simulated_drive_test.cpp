// Simulated drives: the fault map as typed, and what a pass over it answers.
#include "drives/drive_setup.h"
#include "drives/drive_table.h"
#include "drives/simulated_drive.h"
#include "platform/shared/dos_codes.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Parses a map that must be well formed and builds a drive from it. It uses EXPECT because the
// ASSERT macros return without a value and so cannot stand in a function that returns one.
linux_layer::simulated_drive drive_of(const std::string &path)
{
    linux_layer::parsed_fault_map parsed = linux_layer::parse_fault_map(path);
    EXPECT_EQ(parsed.trouble.why, "") << path;
    return linux_layer::simulated_drive(parsed.map);
}

// A map with one mistake and the exact message for it, which quotes the part as it was typed.
struct malformed_case {
    const char *path;
    const char *reason;
};

class malformed_fault_map : public testing::TestWithParam<malformed_case> {};

TEST_P(malformed_fault_map, names_the_bad_part)
{
    EXPECT_EQ(linux_layer::parse_fault_map(GetParam().path).trouble.why, GetParam().reason);
}

// The form of a probability is checked before its range: 1.5 is a plain fraction and is told it
// lies outside 0 to 1, while -0.1, which lies outside as well, is told it is no plain fraction.
// The names drop the leading "sim:", which is the same in each row.
INSTANTIATE_TEST_SUITE_P(
    cases, malformed_fault_map,
    testing::Values(malformed_case{"sim:speed=3", "unknown key 'speed'"},
                    malformed_case{"sim:sectors=12x", "bad number in 'sectors=12x'"},
                    malformed_case{"sim:sectors=", "bad number in 'sectors='"},
                    malformed_case{"sim:sectors", "'sectors' wants a value"},
                    malformed_case{"sim:bad=-4", "bad number in 'bad=-4'"},
                    malformed_case{"sim:bad=20-10", "range the wrong way round in 'bad=20-10'"},
                    malformed_case{"sim:bad=3:256", "code above 255 in 'bad=3:256'"},
                    malformed_case{"sim:bad=3:x", "bad number in 'bad=3:x'"},
                    malformed_case{"sim:weak=3@1.5", "probability outside 0 to 1 in 'weak=3@1.5'"},
                    malformed_case{"sim:weak=3@-0.1", "probability not a plain decimal fraction in 'weak=3@-0.1'"},
                    malformed_case{"sim:weak=3@nan", "probability not a plain decimal fraction in 'weak=3@nan'"},
                    malformed_case{"sim:weak=3@", "probability not a plain decimal fraction in 'weak=3@'"},
                    malformed_case{"sim:bad=3@0.5", "a probability belongs to weak sectors only in 'bad=3@0.5'"},
                    malformed_case{"sim:empty=1", "'empty' takes no value, in 'empty=1'"},
                    malformed_case{"sim:latency=99999", "bad number in 'latency=99999' (milliseconds, at most 60000)"}),
    [](const auto &row) { return case_name(std::string(row.param.path).substr(4)); });

TEST(fault_map, well_formed_map_reads_back)
{
    // A fault is written as first-last:code@probability. The end of the range, the code and the
    // probability can be left out, as bad=7 does.
    linux_layer::parsed_fault_map parsed =
        linux_layer::parse_fault_map("sim:sectors=1224,bad=7,weak=100-119:11@0.25,latency=200,seed=9,empty");
    ASSERT_EQ(parsed.trouble.why, "");
    // A reference and not a copy: when parsed is assigned again further down, map shows the new
    // result.
    const linux_layer::fault_map &map = parsed.map;
    EXPECT_EQ(map.sectors, 1224u);
    EXPECT_EQ(map.latency_ms, 200u);
    EXPECT_EQ(map.seed, 9u);
    EXPECT_TRUE(map.empty);
    // Both kinds of fault go into one list in the order they were typed; a bad sector is simply
    // one with probability 1.
    ASSERT_EQ(map.faults.size(), 2u);
    EXPECT_EQ(map.faults[0].first, 7u);
    EXPECT_EQ(map.faults[0].last, 7u);
    EXPECT_EQ(map.faults[0].code, dos::data_error); // a bad sector without a code
    EXPECT_EQ(map.faults[0].probability, 1.0);
    EXPECT_EQ(map.faults[1].first, 100u);
    EXPECT_EQ(map.faults[1].last, 119u);
    EXPECT_EQ(map.faults[1].code, dos::read_fault);
    EXPECT_EQ(map.faults[1].probability, 0.25);
    // An empty map is valid and gives the default size. That faults is empty again shows that
    // nothing of the earlier map is left over.
    parsed = linux_layer::parse_fault_map("sim:");
    ASSERT_EQ(parsed.trouble.why, "");
    EXPECT_EQ(map.sectors, 2391u);
    EXPECT_TRUE(map.faults.empty());
}

TEST(simulated_read, first_failing_sector_in_sector_order_decides)
{
    // The faults are typed out of sector order on purpose, with 50 before 40. A search in the
    // order of the list would report 6 for the run from 30 to 59 instead of 11.
    linux_layer::simulated_drive d = drive_of("sim:sectors=100,bad=50:6,bad=40-45:11,bad=60:0");
    EXPECT_FALSE(d.read(0, 40).outcome.failed);
    EXPECT_EQ(d.read(30, 30).outcome.code, dos::read_fault); // 40 comes before 50
    // Sectors 46 to 55 begin just after the range 40-45, so the fault at 50 is the first one met.
    EXPECT_EQ(d.read(46, 10).outcome.code, dos::seek_error);
    read_outcome write_protect = d.read(60, 1).outcome;
    EXPECT_TRUE(write_protect.failed); // code 0 is a failure too
    EXPECT_EQ(write_protect.code, dos::write_protect);
    // 95 + 10 = 105 is past the 100 sectors, so the whole pass fails although its first five
    // sectors are there; 95 + 5 ends exactly at the end and reads.
    EXPECT_EQ(d.read(95, 10).outcome.code, dos::sector_not_found); // runs past the medium
    EXPECT_EQ(d.read(100, 1).outcome.code, dos::sector_not_found);
    EXPECT_FALSE(d.read(95, 5).outcome.failed);
    // A pass of no sectors succeeds even from a start far past the end, as there is nothing in it
    // that could fail.
    EXPECT_FALSE(d.read(2000, 0).outcome.failed);
}

// Several passes in a row, because the state must not wear off once it has been reported.
TEST(simulated_read, empty_drive_is_never_ready)
{
    linux_layer::simulated_drive d = drive_of("sim:empty");
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(d.read(0, 1).outcome.code, dos::not_ready);
}

TEST(simulated_read, weak_sectors_fail_now_and_then_the_same_way_for_a_seed)
{
    // Builds a new drive for each call, so the draws start over from the seed, and writes one
    // character for each pass: '.' for read or the digit of the code.
    auto pattern = [](const std::string &path) {
        linux_layer::simulated_drive d = drive_of(path);
        std::string seen;
        for (int pass = 0; pass < 2000; ++pass) {
            read_outcome o = d.read(10, 1).outcome;
            seen.push_back(o.failed ? static_cast<char>('0' + o.code) : '.');
        }
        return seen;
    };
    std::string a = pattern("sim:weak=10:7@0.3,seed=5");
    EXPECT_EQ(a, pattern("sim:weak=10:7@0.3,seed=5"));
    EXPECT_NE(a, pattern("sim:weak=10:7@0.3,seed=6"));
    auto failures = std::count(a.begin(), a.end(), '7');
    // Together the two marks must make up all 2000 passes, so no other code has slipped in.
    EXPECT_EQ(failures + std::count(a.begin(), a.end(), '.'), 2000);
    // 2000 passes at 0.3 give 600 on average, with a standard deviation of about 20, so the limits
    // are wide. The seed is fixed, so the count is the same on each run.
    EXPECT_GT(failures, 500); // about 600
    EXPECT_LT(failures, 700);
    // The two ends of the range are exact: probability 0 does not fail once and probability 1
    // fails each time. Without a code a weak sector fails with 4, as a bad one does.
    EXPECT_EQ(pattern("sim:weak=10@0").find('4'), std::string::npos);
    EXPECT_EQ(pattern("sim:weak=10@1").find('.'), std::string::npos);
}

// Each weak sector draws once a pass, so a pass that starts at an earlier
// weak sector fails at the later one exactly where a pass from it would.
TEST(simulated_read, a_weak_sector_does_not_hang_on_the_sectors_before_it)
{
    // Two drives from the same map and seed. One is read from sector 10 and the other from sector
    // 9, so they differ only in where each pass starts.
    linux_layer::simulated_drive alone = drive_of("sim:weak=9:7@0.5,weak=10:8@0.5,seed=3");
    linux_layer::simulated_drive after = drive_of("sim:weak=9:7@0.5,weak=10:8@0.5,seed=3");
    int compared = 0;
    for (int pass = 0; pass < 400; ++pass) {
        read_outcome from_10 = alone.read(10, 1).outcome;
        read_outcome from_9 = after.read(9, 2).outcome;
        // Code 7 belongs to sector 9 and code 8 to sector 10, so the code tells which sector
        // stopped the pass. Both drives still move on by one pass here and stay in step.
        if (from_9.failed && from_9.code == 7)
            continue; // sector 9 failed first: sector 10's draw is not seen
        ++compared;
        EXPECT_EQ(from_9.failed, from_10.failed) << pass;
        EXPECT_EQ(from_9.code, from_10.code) << pass;
    }
    // Sector 9 lets about half of the 400 passes through, some 200. The limit makes sure that the
    // comparison above really took place.
    EXPECT_GT(compared, 150);
}

TEST(simulated_read, goes_through_absolute_read_like_a_real_drive)
{
    linux_layer::drive_settings settings;
    // Drives are picked by number: 0 has a bad sector 5 among its 20, and 1 is empty.
    settings.paths[0] = "sim:sectors=20,bad=5:4";
    settings.paths[1] = "sim:empty";
    EXPECT_EQ(linux_layer::install_drives(settings).why, "");
    char buffer[512 * 4];
    EXPECT_FALSE(absolute_read(0, 4, 0, buffer).failed);
    // The count comes before the first sector in this call: four sectors from 3 are 3 to 6, which
    // takes in the bad 5. In the next call 18 + 4 = 22 runs past the 20 sectors.
    EXPECT_EQ(absolute_read(0, 4, 3, buffer).code, dos::data_error);
    EXPECT_EQ(absolute_read(0, 4, 18, buffer).code, dos::sector_not_found);
    EXPECT_EQ(absolute_read(1, 1, 0, buffer).code, dos::not_ready);
    // No sectors are asked for, so even the empty drive has nothing to fail.
    EXPECT_FALSE(absolute_read(1, 0, 0, buffer).failed);
    // The drives are installed for the whole program, so default settings are put back for the
    // tests that run after this one.
    EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings{}).why, "");
}

} // namespace
