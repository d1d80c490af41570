// How often the log writes an outcome event: at most ten a second.  A change
// that comes sooner is counted, and the next event written stands for it.
#pragma once

#include "clock/clocks.h"

#include <cstdint>

namespace linux_layer {

class outcome_pacing {
public:
    static constexpr std::chrono::nanoseconds interval = std::chrono::milliseconds(100); // ten events a second at most

    // After a pass that ended at `now`: whether its outcome is written now.
    bool due(bool changed, monotonic_time now)
    {
        if (changed)
            ++since_last_;
        return since_last_ > 0 && now >= next_;
    }

    // The outcome was written at `now`.
    void written(monotonic_time now)
    {
        since_last_ = 0;
        next_ = now + interval;
    }

    // The changes since the last outcome event; in an event being written,
    // those it stands for, its own pass's among them.
    std::uint64_t since_last() const { return since_last_; }

private:
    std::uint64_t since_last_ = 0;
    monotonic_time next_{};
};

} // namespace linux_layer
