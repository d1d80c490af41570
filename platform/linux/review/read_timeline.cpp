/*
 * Arithmetic behind timelines, each result worked out from the arguments alone. The step choice
 * counts intervals from the boundary at or before the start, since the first interval begins
 * there, and the sharing of failures works in whole passes that add up exactly.
 */
#include "review/read_timeline.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace linux_layer {

namespace {

// The product of two 64-bit counts can need up to 128 bits.
__extension__ typedef unsigned __int128 wide;

} // namespace

wall_time boundary_before(wall_time at, std::chrono::nanoseconds step, long zone_offset_s)
{
    // The remainder takes the sign of the time, so before the local epoch it is negative and one
    // step is added: -3 s in steps of 10 s gives 7, and the boundary is -10 s.
    std::chrono::nanoseconds into_step = (at.time_since_epoch() + std::chrono::seconds(zone_offset_s)) % step;
    return at - (into_step < into_step.zero() ? into_step + step : into_step);
}

std::map<std::string, std::uint64_t> shared_out(std::uint64_t failed, const std::map<std::string, std::uint64_t> &weights,
                                                const std::string &fallback)
{
    std::map<std::string, std::uint64_t> shares;
    std::uint64_t whole = 0;
    for (const auto &[text, weight] : weights)
        whole += weight;
    if (failed == 0)
        return shares;
    if (whole == 0) {
        shares[fallback] = failed;
        return shares;
    }
    std::vector<std::pair<wide, std::string>> remainders;
    std::uint64_t given = 0;
    for (const auto &[text, weight] : weights) {
        wide product = static_cast<wide>(failed) * weight;
        auto share = static_cast<std::uint64_t>(product / whole);
        if (share > 0)
            shares[text] = share;
        given += share;
        remainders.push_back({product % whole, text});
    }
    // Rounding down leaves passes over, and the largest remainders take them, ties in text order:
    // 5 among three equal weights gives 1 each, then 2, 2, 1.
    std::stable_sort(remainders.begin(), remainders.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    for (std::size_t i = 0; given < failed; ++i, ++given)
        ++shares[remainders[i % remainders.size()].second];
    return shares;
}

std::chrono::nanoseconds interval_step(wall_time from, wall_time to, long zone_offset_s, std::size_t most_intervals)
{
    for (std::chrono::nanoseconds step : timeline_steps) {
        wall_time first = boundary_before(from, step, zone_offset_s);
        if (static_cast<std::size_t>((to - first) / step + 1) <= most_intervals)
            return step;
    }
    // Longer than 40 days: whole days, as many as it takes.
    constexpr std::chrono::nanoseconds day = std::chrono::days(1);
    // The 2 makes up for rounding down and for a start within a day: 100 days in at most 40
    // intervals gives steps of 4 days.
    return ((to - from) / day / static_cast<long long>(most_intervals) + 2) * day;
}

} // namespace linux_layer
