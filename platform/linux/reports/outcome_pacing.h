// How often the log writes an outcome event: at most ten a second.  A change
// that comes sooner is counted, and the next event written stands for it.
#pragma once

#include <cstdint>

namespace linux_layer {

class outcome_pacing {
public:
    static constexpr long long interval_ns = 100000000; // ten events a second at most

    // After a pass that ended at `now_ns`: whether its outcome is written now.
    bool due(bool changed, long long now_ns)
    {
        if (changed)
            ++since_last_;
        return since_last_ > 0 && now_ns >= next_ns_;
    }

    // The outcome was written at `now_ns`.
    void written(long long now_ns)
    {
        since_last_ = 0;
        next_ns_ = now_ns + interval_ns;
    }

    // The changes since the last outcome event; in an event being written,
    // those it stands for, its own pass's among them.
    std::uint64_t since_last() const { return since_last_; }

    void clear() { *this = outcome_pacing{}; }

private:
    std::uint64_t since_last_ = 0;
    long long next_ns_ = 0;
};

} // namespace linux_layer
