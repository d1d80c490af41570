// What one continuous read did, pass by pass: the counts behind the summary,
// the log and the status line.  Counting a pass costs no system call.
#pragma once

#include "clock/clocks.h"
#include "drives/geometry.h"
#include "drives/pass_result.h"
#include "platform/platform.h"
#include "reports/pass_kind.h"
#include "reports/sector_tally.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace linux_layer {

// What the platform saw of one pass.
struct pass_facts {
    pass_result pass;      // as the read path told it
    monotonic_time start{}; // around the pass
    monotonic_time end{};
    std::chrono::nanoseconds stopped_at_start{}; // the time stopped so far (Ctrl-Z), at start
    std::chrono::nanoseconds stopped_at_end{};   // and at end

    // The time the pass took, less any time the program was stopped in it.
    std::chrono::nanoseconds took() const
    {
        std::chrono::nanoseconds took = end - start - (stopped_at_end - stopped_at_start);
        return took > took.zero() ? took : took.zero();
    }
};

struct pass_verdict {
    pass_kind kind;
    bool changed; // differs from the pass before, in its code or its first failing sector (the first pass of a read too)
    bool slow;    // the device took more than twice its median time
};

// The median of the device's times so far, in buckets about 4% wide: fixed
// memory, a few steps per pass.
class running_median {
public:
    void add(long long us);
    // The median so far, in microseconds; -1 before the first time.
    long long median() const;
    void clear();

private:
    static constexpr int sub_buckets = 16; // per doubling
    static constexpr int buckets = 40 * sub_buckets;
    static int bucket_of(long long us);
    static long long lower_bound_of(int bucket);

    std::uint32_t count_[buckets] = {};
    std::uint64_t total_ = 0;
    int at_ = 0;              // the bucket that holds the median
    std::uint64_t up_to_at_ = 0; // times in buckets 0 to at_
};

struct read_counts {
    std::uint8_t drive_index = 0;
    std::uint16_t first_sector = 0;
    std::uint16_t count = 0;
    geometry shape;

    std::uint64_t passes = 0;
    std::uint64_t failed = 0;
    std::uint64_t soft = 0;
    std::uint64_t slow = 0;
    std::uint64_t by_code[256] = {}; // failed passes by the DOS code (low byte), as the screen shows them
    std::uint64_t own_failed[own_errno_kinds] = {}; // and those that failed for cf's own reasons, not in by_code
    std::uint8_t own_codes[own_errno_kinds] = {};   // the DOS code (low byte) the screen showed for each of those
    std::uint64_t changes = 0;       // passes whose outcome differs from the one before
    std::uint64_t changes_unlogged = 0; // since the last outcome line (outcome_pacing); in one being written, its own
    bool tries_known = false;        // some pass told its tries
    int most_tries = 0;
    bool device_timed = false;       // some pass told the device's time

    std::chrono::nanoseconds total_pass_time{};
    std::chrono::nanoseconds longest_pass{};
    std::uint64_t good_run = 0;      // passes read since the last failure
    std::uint64_t longest_good_run = 0;

    monotonic_time start{};          // the start of the first pass
    monotonic_time end{};            // and the end of the last
    std::chrono::nanoseconds stopped_at_start{}; // the time stopped so far (Ctrl-Z), at start
    std::chrono::nanoseconds stopped{};          // the time stopped between start and end
    wall_time realtime_at_start{};   // the wall clock at start
    std::optional<monotonic_time> first_failure; // the end of the first failed pass
    std::optional<monotonic_time> last_failure;

    pass_kind last_kind = pass_kind::good;
    std::uint8_t last_code = 0;
    int last_own_errno = 0;
    std::int32_t last_failed_sector = -1;

    sector_tally sectors; // with --per-sector: each sector of the run

    // The wall-clock time of a monotonic time of this read.
    wall_time realtime_of(monotonic_time at) const { return realtime_at_start + (at - start); }

    // The time from the start of the first pass to the end of the last,
    // less the time the program was stopped.
    std::chrono::nanoseconds span() const
    {
        std::chrono::nanoseconds span = end - start - stopped;
        return span > span.zero() ? span : span.zero();
    }

    // Passes a second over the span in steps of 1/`steps`, cut short; 0 over no time.
    std::uint64_t passes_per_s(std::uint64_t steps) const
    {
        // On whole nanoseconds, so that every report rounds the same double.
        constexpr auto ns_a_second = static_cast<double>(std::chrono::nanoseconds(std::chrono::seconds(1)).count());
        auto ns = static_cast<double>(span().count());
        return ns > 0 ? static_cast<std::uint64_t>(static_cast<double>(passes) * ns_a_second *
                                                   static_cast<double>(steps) / ns)
                      : 0;
    }

    // The mean time of a pass, rounded down to the nanosecond; 0 before the
    // first pass.  Each report rounds it further to its own precision.
    std::chrono::nanoseconds mean_pass() const
    {
        return passes ? total_pass_time / static_cast<std::chrono::nanoseconds::rep>(passes)
                      : std::chrono::nanoseconds::zero();
    }
};

// `part` of `whole` in steps of 1/`steps`, to the nearest step: a percentage
// to tenths is (failed, passes, 1000), 312 of 5,210 making 60 (6.0%).  0 of none.
inline std::uint64_t rounded_share(std::uint64_t part, std::uint64_t whole, std::uint64_t steps)
{
    return whole ? (part * steps + whole / 2) / whole : 0;
}

// Counts one pass into `counts`; `median` holds the device's times of the read.
pass_verdict count_pass(read_counts &counts, running_median &median, const pass_facts &facts);

// The clock that times the passes: monotonic_clock::now, unless a test has put its own in.
extern monotonic_time (*pass_clock)();

} // namespace linux_layer
