// The scan's walk after a failed read: halves down to the device's blocks,
// the sector a failed read names, and the ends that are not the medium's,
// over a medium whose failing sectors the test chooses.
#include "drives/scan_walk.h"
#include "platform/shared/dos_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using linux_layer::group_read;
using linux_layer::sector_verdict;

// A medium whose `bad` sectors fail with Data error; a read covering one
// fails at the first it covers, naming it where `names` says so.
struct chosen_medium {
    std::set<std::uint64_t> bad;
    bool names = false;
    int reads = 0;
    int not_ready_at_read = -1; // this read (1-based) finds the drive not ready

    group_read read(std::uint64_t first, std::uint32_t count)
    {
        ++reads;
        group_read r;
        r.tries = 1;
        if (reads == not_ready_at_read) {
            r.failed = true;
            r.end = linux_layer::scan_read_end::not_ready;
            return r;
        }
        auto hit = bad.lower_bound(first);
        if (hit != bad.end() && *hit < first + count) {
            r.failed = true;
            r.code = dos::data_error;
            if (names) {
                r.read_before = *hit - first;
                r.failing_named = true;
            }
        }
        return r;
    }
};

group_read read_chosen(void *context, std::uint64_t first, std::uint32_t count, char *)
{
    return static_cast<chosen_medium *>(context)->read(first, count);
}

struct judged_run {
    std::vector<sector_verdict> verdict;
    std::vector<std::uint16_t> code;
    linux_layer::scan_read_result result;
};

judged_run judge(chosen_medium &medium, std::uint64_t first, std::uint32_t count, std::uint32_t unit)
{
    judged_run run{std::vector<sector_verdict>(count, sector_verdict::unjudged), std::vector<std::uint16_t>(count, 0),
                   {}};
    std::vector<char> buffer(std::size_t{count} * 512);
    run.result = linux_layer::judge_run({read_chosen, &medium}, first, count, unit, buffer.data(),
                                        {run.verdict.data(), run.code.data()});
    return run;
}

// The failed sectors of a run, as absolute sector numbers; every other one must have read at the first try.
std::set<std::uint64_t> failed_of(const judged_run &run, std::uint64_t first)
{
    std::set<std::uint64_t> failed;
    for (std::size_t i = 0; i < run.verdict.size(); ++i) {
        if (run.verdict[i] == sector_verdict::failed) {
            EXPECT_EQ(run.code[i], dos::data_error) << i;
            failed.insert(first + i);
        } else {
            EXPECT_EQ(run.verdict[i], sector_verdict::first_try) << i;
        }
    }
    return failed;
}

std::set<std::uint64_t> range(std::uint64_t from, std::uint64_t to)
{
    std::set<std::uint64_t> s;
    for (std::uint64_t i = from; i < to; ++i)
        s.insert(i);
    return s;
}

struct walk_case {
    std::string name;
    std::uint64_t first;
    std::uint32_t count;
    std::uint32_t unit;
    std::set<std::uint64_t> bad;
    bool names;
    std::set<std::uint64_t> failed; // what the walk must find
    int most_reads;
};

TEST(scan_walk, judges_every_sector_of_a_long_run_in_few_reads)
{
    const std::uint64_t far = 1ull << 33; // past 2^32: no sector number is cut short
    const walk_case cases[] = {
        {"one bad sector in a chunk: the halves find it", 0, 2048, 1, {700}, false, {700}, 1 + 2 * 11},
        {"the same past 2^32", far, 2048, 1, {far + 2047}, false, {far + 2047}, 1 + 2 * 11},
        {"a 4 KiB device fails its whole block", 0, 2048, 8, {700}, false, range(696, 704), 1 + 2 * 8},
        {"a run that begins inside a block", 5, 30, 8, {12}, false, range(8, 16), 1 + 2 * 3},
        {"a named failure costs one read of the rest", 0, 2048, 1, {3, 900, 901}, true, {3, 900, 901}, 4},
        {"named on a 4 KiB device", 0, 64, 8, {9, 10, 40}, true, {8, 9, 10, 11, 12, 13, 14, 15, 40, 41, 42, 43, 44,
                                                                   45, 46, 47}, 3},
        {"every sector bad", 100, 64, 1, range(100, 164), false, range(100, 164), 2 * 64},
        {"bad at both ends", 0, 1000, 1, {0, 999}, false, {0, 999}, 1 + 4 * 10},
    };
    for (const walk_case &c : cases) {
        chosen_medium medium{c.bad, c.names};
        judged_run run = judge(medium, c.first, c.count, c.unit);
        EXPECT_EQ(run.result.end, linux_layer::scan_read_end::judged) << c.name;
        EXPECT_EQ(failed_of(run, c.first), c.failed) << c.name;
        EXPECT_LE(medium.reads, c.most_reads) << c.name;
    }
}

TEST(scan_walk, a_run_that_reads_is_one_read)
{
    chosen_medium medium;
    judged_run run = judge(medium, 0, 4096, 8);
    EXPECT_EQ(medium.reads, 1);
    EXPECT_TRUE(failed_of(run, 0).empty());
}

TEST(scan_walk, a_drive_not_ready_during_the_walk_ends_it_with_that)
{
    chosen_medium medium{{700}};
    medium.not_ready_at_read = 3;
    judged_run run = judge(medium, 0, 2048, 1);
    EXPECT_EQ(run.result.end, linux_layer::scan_read_end::not_ready);
    EXPECT_EQ(medium.reads, 3);
}

} // namespace
