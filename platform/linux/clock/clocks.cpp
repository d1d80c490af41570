/*
 * Reads three kernel clocks through one helper, so the readings differ only in clock id and in the
 * time type returned.
 */
#include "clock/clocks.h"

#include <ctime>

namespace linux_layer {

namespace {

std::chrono::nanoseconds reading_of(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    // The sum is in nanoseconds: 2 s and 5 ns give 2000000005.
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

template <> monotonic_time monotonic_clock::now() noexcept { return time_point(reading_of(CLOCK_MONOTONIC)); }

template <> coarse_clock::time_point coarse_clock::now() noexcept { return time_point(reading_of(CLOCK_MONOTONIC_COARSE)); }

wall_time wall_clock_now() noexcept { return wall_time(reading_of(CLOCK_REALTIME)); }

} // namespace linux_layer
