// The program's clocks as std::chrono types.  Each reading goes through the
// vDSO, with no system call, and is safe in a signal handler: the stop and
// the continue, and the summary and the log's last line written at a fatal
// signal, read them there.
#pragma once

#include <chrono>

namespace linux_layer {

// A steady clock of the kernel's; the tag makes each one a type of its own,
// so that the readings of two clocks are never compared by mistake.
template <class Tag>
struct kernel_clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<kernel_clock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

// CLOCK_MONOTONIC: the passes, and the pacing of the screen and the log.
using monotonic_clock = kernel_clock<struct fine_tag>;
using monotonic_time = monotonic_clock::time_point;
template <> monotonic_time monotonic_clock::now() noexcept;

// CLOCK_MONOTONIC_COARSE: cheaper still, and up to a tick of the kernel
// behind, for checks made a few times a second.
using coarse_clock = kernel_clock<struct coarse_tag>;
template <> coarse_clock::time_point coarse_clock::now() noexcept;

// CLOCK_REALTIME, which std::chrono::system_clock counts from the same epoch:
// the time stamps of the log and the reports.
using wall_time = std::chrono::sys_time<std::chrono::nanoseconds>;
wall_time wall_clock_now() noexcept;

} // namespace linux_layer
