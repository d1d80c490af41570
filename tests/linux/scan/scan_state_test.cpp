// The scan's state as extents: after any sequence of reads, the extents
// are exactly the per-sector counts, contiguous and merged as far as they go.
#include "scan/scan_state.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace linux_layer;

// The extents as one entry per sector, with checks of their shape.
std::vector<scan_extent> per_sector(const scan_map &map)
{
    std::vector<scan_extent> sectors;
    // The sector where the next extent has to begin; it moves on by each extent's count, so a gap
    // and an overlap both show as a mismatch.
    std::uint64_t at = map.first;
    for (std::size_t i = 0; i < map.extents.size(); ++i) {
        const scan_extent &e = map.extents[i];
        // These checks have to be EXPECT: gtest's ASSERT returns without a value and does not
        // compile in a function that returns one. The caller therefore checks the size before it
        // indexes the result.
        EXPECT_EQ(e.first, at) << "extent " << i << " leaves a gap or overlaps";
        EXPECT_GT(e.count, 0u);
        if (i > 0) {
            EXPECT_FALSE(e.same_counts(map.extents[i - 1])) << "extents " << i - 1 << " and " << i << " not merged";
        }
        // Each entry is a copy of the whole extent, so only its counts speak for the sector; its
        // first and count remain the extent's.
        for (std::uint64_t s = 0; s < e.count; ++s)
            sectors.push_back(e);
        at += e.count;
    }
    EXPECT_EQ(at, map.first + map.count);
    return sectors;
}

// A plain array with one entry a sector is the model. Both sides get the same reads, so a
// difference comes from how the state splits and merges extents.
TEST(scan_state, extents_equal_the_counts_of_every_sector)
{
    constexpr std::uint64_t first = 1000, count = 300;
    scan_state state(first, count, {});
    std::vector<scan_extent> expected(count, scan_extent{});
    // The fixed seed gives the same sequence on each run, so a failing step can be repeated.
    std::mt19937_64 random(42);
    const sector_verdict kinds[] = {sector_verdict::first_try, sector_verdict::soft, sector_verdict::tries_unknown,
                                    sector_verdict::failed, sector_verdict::unjudged};
    for (int step = 0; step < 3000; ++step) {
        // Mostly sequential runs, as a scan makes them, with jumps between.
        std::uint64_t from = random() % count;
        // The cap at count - from keeps the run inside the range, and since from is below count
        // the divisor is at least 1. From 298 the run is 1 or 2 sectors.
        std::uint64_t n = 1 + random() % std::min<std::uint64_t>(count - from, step % 3 ? 4 : 60);
        // Four steps in five take one of the first two kinds; each fifth step draws from all five.
        sector_verdict how = kinds[random() % (step % 5 ? 2 : 5)];
        std::uint16_t code = static_cast<std::uint16_t>(random() % 3 == 0 ? 0 : 4 + random() % 5);
        state.record(first + from, n, how, code);
        for (std::uint64_t s = from; s < from + n; ++s)
            expected[s] = counted(expected[s], how, code);
        // The first 50 steps are checked one by one, then each hundredth, which includes the last,
        // step 2999.
        if (step % 100 == 99 || step < 50) {
            std::vector<scan_extent> got = per_sector(state.map());
            ASSERT_EQ(got.size(), count);
            for (std::uint64_t s = 0; s < count; ++s)
                ASSERT_TRUE(got[s].same_counts(expected[s])) << "sector " << first + s << " after step " << step;
        }
    }
}

TEST(scan_state, sequential_passes_over_a_healthy_range_stay_one_extent)
{
    scan_state state(0, 2880, {});
    for (int pass = 0; pass < 3; ++pass)
        for (std::uint64_t s = 0; s < 2880; s += 18)
            state.record(s, 18, sector_verdict::first_try, 0);
    // In the middle of a pass there are two extents, the part read again and the rest; the pass's
    // last read makes their counts equal and they must merge.
    ASSERT_EQ(state.map().extents.size(), 1u);
    EXPECT_EQ(state.map().extents[0].read, 3u);
}

TEST(scan_state, worst_marks_a_cell_by_its_worst_sector)
{
    scan_state state(0, 100, {});
    state.record(0, 50, sector_verdict::first_try, 0);
    state.record(10, 1, sector_verdict::soft, 0);
    state.record(20, 1, sector_verdict::failed, 4);
    state.record(30, 1, sector_verdict::tries_unknown, 0);
    // Sector 60 has no good read under its failure, unlike sector 20, which is why one cell is
    // all_failed and the other some_failed.
    state.record(60, 1, sector_verdict::failed, 0);
    EXPECT_EQ(state.worst(0, 10), cell_mark::first_try);
    // The second argument is a count: 10 sectors from 0 end at sector 9, and the eleventh brings
    // in the soft sector 10.
    EXPECT_EQ(state.worst(0, 11), cell_mark::soft);
    EXPECT_EQ(state.worst(15, 10), cell_mark::some_failed);
    EXPECT_EQ(state.worst(25, 10), cell_mark::tries_unknown);
    EXPECT_EQ(state.worst(50, 5), cell_mark::unread);
    EXPECT_EQ(state.worst(55, 10), cell_mark::all_failed);
    // Write-protect error, code 0, is a failure like any other.
    EXPECT_EQ(state.map().extents[state.map().extents.size() - 2].last_code, 0);
}

} // namespace
