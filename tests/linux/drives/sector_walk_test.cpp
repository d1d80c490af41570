// Reading on after a failed pass: which sectors are read again, and the
// verdict each gets, over a medium of the test's own.
#include "drives/sector_walk.h"
#include "platform/shared/dos_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace linux_layer;

// A medium whose sectors fail with the codes of `codes` ('.' reads, '4' Data
// error, '8' Sector not found, '2' Drive not ready), read as the paths read it.
struct fake_medium {
    std::string codes;
    bool names_failure; // tells the first failing sector, as the raw floppy path does
    // Every read with its first sector and count, the failing ones included, in the order they
    // were made. The order is what the tests compare.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> reads;

    // Fails with the code of the first bad sector in the run, so later bad ones stay hidden until
    // a read reaches them. Sectors index the string directly: a case needs a character for each
    // sector of its run.
    pass_result read(std::uint32_t first, std::uint16_t count)
    {
        reads.emplace_back(first, count);
        for (std::uint32_t s = first; s < first + count; ++s) {
            if (codes[s] != '.') {
                pass_result r{read_failure(static_cast<std::uint16_t>(codes[s] - '0'))};
                // Without a named sector the caller learns just that the run failed, and has to
                // find out where by itself.
                r.first_failed_sector = names_failure ? static_cast<std::int32_t>(s) : -1;
                return r;
            }
        }
        return {{false, 0}, -1};
    }
};

// The plain function that read_on calls for each read; the context pointer carries the medium. The
// buffer is left untouched, since the verdicts depend on outcomes and not on data.
pass_result read_fake(void *context, std::uint32_t first, std::uint16_t count, char *)
{
    return static_cast<fake_medium *>(context)->read(first, count);
}

// One character for each sector of the run. All five verdicts have their own mark, so '?' here
// means a sector that was not judged at all.
std::string marks(const sector_verdicts &each)
{
    std::string seen;
    for (std::uint16_t i = 0; i < each.count; ++i) {
        switch (each.verdict[i]) {
        case sector_verdict::unjudged: seen += '?'; break;
        case sector_verdict::first_try: seen += '.'; break;
        case sector_verdict::soft: seen += 's'; break;
        case sector_verdict::tries_unknown: seen += '-'; break;
        case sector_verdict::failed: seen += static_cast<char>('0' + each.code[i]); break;
        }
    }
    return seen;
}

// A run over a medium and the walk expected after it fails. first, count and the reads are in
// sectors, and unit is the number of sectors in one block of the device.
struct walk_case {
    const char *name;
    const char *medium;
    bool names_failure;
    std::uint16_t first, count, unit;
    const char *verdicts;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> reads_after; // the reads after the whole run's
};

// With unit 8, a run of 16 from sector 4 is cut at block boundaries into 4, 8 and 4 sectors, and
// bad sector 10 fails all of 8 to 15. If the failure is named, sectors 4 to 7 count as read
// without another read and the walk goes on at 16. A code that is no medium error, such as '2',
// ends the walk, and the sectors after it stay '?'.
const walk_case walk_cases[] = {
    {"sector_by_sector_from_the_first", "..........4.....", false, 8, 6, 1, "--4---",
     {{8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}}},
    {"not_ready_ends_the_walk", "...4..2...", false, 0, 10, 1, "---4--2???",
     {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
    {"whole_blocks_of_a_4k_device", "..........4.............", false, 4, 16, 8, "----44444444----",
     {{4, 4}, {8, 8}, {16, 4}}},
    {"on_from_the_sector_after_each_named_failure", "...4...8....", true, 0, 12, 1, "---4---8----",
     {{4, 8}, {8, 4}}},
    {"a_named_failure_at_the_end", "......4", true, 0, 7, 1, "------4", {}},
    {"a_named_failure_that_is_no_medium_error", "..2.4.", true, 0, 6, 1, "--2???", {}},
    {"a_named_failure_fails_its_whole_block", "..........4.............", true, 4, 16, 8, "----44444444----",
     {{16, 4}}},
    {"a_named_block_that_begins_before_the_run", "............4......", true, 10, 8, 8, "444444--", {{16, 2}}},
    {"past_the_end_of_the_medium", "......88", false, 4, 4, 1, "--88", {{4, 1}, {5, 1}, {6, 1}, {7, 1}}},
};

class read_on_after_failure : public testing::TestWithParam<walk_case> {};

TEST_P(read_on_after_failure, judges_each_sector_reading_each_at_most_once_more)
{
    const walk_case &c = GetParam();
    fake_medium medium{c.medium, c.names_failure, {}};
    // read_on starts from a pass that has already failed, so that pass is made first. Its read is
    // then dropped from the list, leaving only the walk's own.
    pass_result whole = medium.read(c.first, c.count);
    ASSERT_TRUE(whole.outcome.failed);
    medium.reads.clear();
    sector_verdicts each;
    // The verdicts are set up for the run's length before the walk fills them in.
    each.begin(c.count);
    // Room for 32 sectors; the longest run in the table has 16.
    char buffer[512 * 32];
    read_on({read_fake, &medium}, c.first, c.count, c.unit, whole, buffer, each);
    EXPECT_EQ(marks(each), c.verdicts);
    EXPECT_EQ(medium.reads, c.reads_after);
    // Counts sectors and not reads: however the walk splits the run, it may not read more sectors
    // again than the run has.
    std::uint32_t sectors_read = 0;
    for (const auto &read : medium.reads)
        sectors_read += read.second;
    EXPECT_LE(sectors_read, c.count);
}

INSTANTIATE_TEST_SUITE_P(cases, read_on_after_failure, testing::ValuesIn(walk_cases),
                         [](const auto &row) { return std::string(row.param.name); });

// The high byte can turn the answer either way, so the whole word has to be judged. General
// failure alone ends the pass but with 02h above it reads on; Data error with 10h reads on but
// with 08h ends the pass. A test of the low byte alone would get both pairs wrong.
TEST(sector_verdicts, medium_errors_read_on_and_the_rest_end_the_pass)
{
    for (std::uint16_t code : {dos::data_error, dos::seek_error, dos::sector_not_found,
                               static_cast<std::uint16_t>(0x0200 | dos::general_failure), // a missing address mark
                               static_cast<std::uint16_t>(0x1000 | dos::data_error)})     // CRC
        EXPECT_TRUE(medium_error(code)) << code;
    for (std::uint16_t code : {dos::not_ready, dos::read_fault, dos::general_failure, dos::unknown_media,
                               dos::write_protect, static_cast<std::uint16_t>(0x0800 | dos::data_error), // overrun
                               static_cast<std::uint16_t>(0x8000 | dos::not_ready)})                     // timeout
        EXPECT_FALSE(medium_error(code)) << code;
}

} // namespace
