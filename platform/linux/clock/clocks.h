// The program's clocks as std::chrono types.  Each reading goes through the
// vDSO, with no system call, and is safe in a signal handler: the stop and
// the continue, and the summary and the log's last line written at a fatal
// signal, read them there.
#pragma once

#include <chrono>

namespace linux_layer {

// CLOCK_MONOTONIC: the passes, and the pacing of the screen and the log.
struct monotonic_clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<monotonic_clock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};
using monotonic_time = monotonic_clock::time_point;

// CLOCK_MONOTONIC_COARSE: cheaper still, and up to a tick of the kernel
// behind, for checks made a few times a second.  A clock of its own, so that
// its readings are never compared with the fine clock's.
struct coarse_clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<coarse_clock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

// CLOCK_REALTIME, which std::chrono::system_clock counts from the same epoch:
// the time stamps of the log and the reports.
using wall_time = std::chrono::sys_time<std::chrono::nanoseconds>;
wall_time wall_clock_now() noexcept;

} // namespace linux_layer
