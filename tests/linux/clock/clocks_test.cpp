// Each clock read against the standard library's reading of the same kernel
// clock, taken just before and just after it: a reading in the wrong unit or
// from the wrong clock falls outside.
#include "clock/clocks.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace linux_layer;
using namespace std::chrono_literals;

TEST(clocks, monotonic_reads_as_steady_clock)
{
    auto before = std::chrono::steady_clock::now().time_since_epoch();
    auto ours = monotonic_clock::now().time_since_epoch();
    auto after = std::chrono::steady_clock::now().time_since_epoch();
    EXPECT_LE(before, ours);
    EXPECT_LE(ours, after);
}

TEST(clocks, wall_reads_as_system_clock)
{
    auto before = std::chrono::system_clock::now();
    wall_time ours = wall_clock_now();
    auto after = std::chrono::system_clock::now();
    EXPECT_LE(before, ours);
    EXPECT_LE(ours, after);
}

// The coarse clock lags by a tick of the kernel at most, and never leads.
TEST(clocks, coarse_is_at_most_a_tick_behind)
{
    for (int i = 0; i < 1000; ++i) {
        auto fine_before = monotonic_clock::now().time_since_epoch();
        auto coarse = coarse_clock::now().time_since_epoch();
        auto fine_after = monotonic_clock::now().time_since_epoch();
        ASSERT_LE(coarse, fine_after) << i;
        ASSERT_GE(coarse, fine_before - 100ms) << i;
    }
}

TEST(clocks, monotonic_never_goes_back)
{
    monotonic_time last = monotonic_clock::now();
    for (int i = 0; i < 100000; ++i) {
        monotonic_time now = monotonic_clock::now();
        ASSERT_GE(now, last) << i;
        last = now;
    }
}

} // namespace
