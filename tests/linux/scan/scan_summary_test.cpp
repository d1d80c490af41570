// The scan's summary: the worst tracks ranked as documented, the --read
// that loops on the worst one only where --read can name it, and the verdict.
#include "reports/map_regions.h"
#include "scan/scan_state.h"
#include "scan/scan_summary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace linux_layer;

// Builds a map by recording whole passes over the medium. Each pair is a sector and the number of
// passes, counted from the first, on which it fails; a number above passes has no further effect.
scan_map map_with_failures(std::uint64_t sectors, const geometry &shape,
                           std::initializer_list<std::pair<std::uint64_t, int>> failing, int passes = 2)
{
    scan_identity medium{sectors, shape, "", std::nullopt};
    scan_state state(0, sectors, medium);
    for (int p = 0; p < passes; ++p) {
        state.record(0, sectors, sector_verdict::first_try, 0);
        for (auto [sector, failing_passes] : failing)
            if (p < failing_passes) {
                // The sector failed on this pass: take back the read counted over it.
                state.record(sector, 1, sector_verdict::failed, 4);
            }
    }
    scan_map map = state.map();
    // The read of the whole medium also counted the failing sectors, so their failures are
    // subtracted: read 2 and failed 2 become read 0, a sector that failed on both passes. The test
    // before the subtraction keeps the unsigned count from wrapping below zero.
    for (scan_extent &e : map.extents)
        if (e.failed > 0)
            e.read = e.read > e.failed ? e.read - e.failed : 0;
    // The map stands between passes: those recorded are done and the next one is current.
    map.done = static_cast<std::uint64_t>(passes);
    map.pass = map.done + 1;
    return map;
}

geometry floppy(std::uint32_t c, std::uint32_t h, std::uint32_t s)
{
    geometry g;
    g.cylinders = c;
    g.heads = h;
    g.sectors = s;
    return g;
}

TEST(scan_summary, ranks_failed_on_every_pass_before_more_failed_reads)
{
    // Track 10 has three sectors that failed once; track 50 one that failed every pass.
    scan_map map = map_with_failures(2880, floppy(80, 2, 18), {{180, 1}, {181, 1}, {182, 1}, {900, 2}});
    std::vector<map_region> worst = worst_regions_of(map, 5);
    ASSERT_EQ(worst.size(), 2u);
    // A region begins at its track's first sector: 50 * 18 = 900 and 10 * 18 = 180.
    EXPECT_EQ(worst[0].first, 900u);
    EXPECT_EQ(worst[0].failed_every_pass, 1u);
    EXPECT_EQ(worst[1].first, 180u);
    EXPECT_EQ(worst[1].failed_reads, 3u);
    EXPECT_EQ(scan_exit_status(map, false), 1);
    EXPECT_EQ(scan_exit_status(map, true), 17);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct read_line_case {
    const char *name;
    std::uint64_t sectors;
    geometry shape;
    std::uint64_t failing;
    char letter;
    const char *line; // "" where the summary has none
};

class worst_track_read : public testing::TestWithParam<read_line_case> {};

TEST_P(worst_track_read, names_what_the_run_needs)
{
    const read_line_case &c = GetParam();
    // The sector fails on both of the default two passes, so its track is the only candidate for
    // the worst.
    std::string summary = scan_summary(map_with_failures(c.sectors, c.shape, {{c.failing, 2}}), c.letter, "/dev/fd0");
    const std::string lead = "cf: loop on the worst track with:";
    std::size_t at = summary.find(lead);
    // Where no command is possible the lead must be absent too, and the test ends here because
    // there is nothing left to compare.
    if (*c.line == '\0') {
        EXPECT_EQ(at, std::string::npos) << summary;
        return;
    }
    ASSERT_NE(at, std::string::npos) << summary;
    // On the same line where it fits, else on the next.
    std::string command = summary.substr(at + lead.size());
    // Drops the separator, either one space or a line break with the prefix of the next line. All
    // the rest is compared, so the command must also be the summary's last line.
    command = command.substr(command.starts_with(" ") ? 1 : std::string("\ncf:   ").size());
    EXPECT_EQ(command, std::string(c.line) + "\n") << summary;
}

// The range in each command is the whole track around the failing sector: 1300 / 18 is 72 and a
// rest, and 72 * 18 = 1296, hence 1296+18. In the case past 65535, sector 70000 begins a track of
// 20 sectors.
INSTANTIATE_TEST_SUITE_P(
    cases, worst_track_read,
    testing::Values(
        read_line_case{"side_0", 1440, floppy(80, 1, 18), 100, 'A', "cf -a /dev/fd0 --read A:90+18 --for 1h"},
        read_line_case{"side_1", 2880, floppy(80, 2, 18), 1300, 'B', "cf -b /dev/fd0 --read B:1296+18 --side 1 --for 1h"},
        read_line_case{"past_the_disk_types", 2880, floppy(80, 2, 18), 2500, 'A',
                       "cf -a /dev/fd0 --disk-types 1440,2880 --read A:2484+18 --side 1 --for 1h"},
        read_line_case{"past_sector_65535", 200000, floppy(1000, 10, 20), 70000, 'A', ""},
        read_line_case{"another_letter", 1440, floppy(80, 1, 18), 100, 'C', ""},
        read_line_case{"no_tracks", 1440, geometry{}, 100, 'A', ""}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(scan_summary, every_line_fits_80_columns_with_64_bit_numbers)
{
    // The failing sector's number needs more than 32 bits. The state keeps extents rather than
    // sectors, so six billion of them cost only a few entries.
    scan_map map = map_with_failures(6000000000ull, geometry{}, {{5999999999ull, 2}});
    map.passes = 18446744073709551615ull;
    map.next = 5000000000ull;
    std::string summary = scan_summary(map, 'Z', "/dev/sdz");
    std::size_t start = 0;
    // The length leaves out the line break itself, so a line of exactly 80 characters passes.
    for (std::size_t end; (end = summary.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << summary.substr(start, end - start);
}

} // namespace
