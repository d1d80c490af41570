#include "reports/launched_read.h"

#include "platform/shared/dos_codes.h"
#include "reports/log_format.h"
#include "terminal/keyboard.h"

namespace linux_layer {

namespace {

enum class watch { none, next_read, this_read };

// The launcher's read, as the program watches it; no signal handler reads it.
struct launched_read_watch {
    watch watching = watch::none;
    read_limits limits;
    const char *stopped_by = nullptr; // the limit the read reached, once reached
    int verdict = dos::exit_status::no_pass_ran;
} launched;

// The key that ends the read at its limit, as any key would; the read takes
// it unechoed.  Then the quit key, at the menu, once the read has ended.
constexpr char stop_key = ' ';
constexpr char quit_key = dos::quit_key;

} // namespace

void watch_next_read(const read_limits &wanted)
{
    launched = launched_read_watch{watch::next_read, wanted};
}

void launched_read_begins()
{
    if (launched.watching == watch::next_read)
        launched.watching = watch::this_read;
    else
        launched.watching = watch::none;
}

void launched_read_passed(const read_counts &c)
{
    if (launched.watching != watch::this_read || launched.stopped_by)
        return;
    const read_limits &limits = launched.limits;
    if (limits.passes && c.passes >= limits.passes)
        launched.stopped_by = log_format::stopped_by::passes;
    else if (limits.duration > limits.duration.zero() && c.end - c.start >= limits.duration)
        launched.stopped_by = log_format::stopped_by::duration;
    if (launched.stopped_by)
        preload_keys(&stop_key, 1);
}

std::chrono::nanoseconds launched_read_time_limit()
{
    return launched.watching == watch::this_read ? launched.limits.duration : std::chrono::nanoseconds{};
}

bool launched_read_stops(const char *by)
{
    if (launched.watching != watch::this_read)
        return false;
    if (!launched.stopped_by) {
        launched.stopped_by = by;
        preload_keys(&stop_key, 1);
    }
    return true;
}

const char *launched_read_ends(const read_counts *counts)
{
    if (launched.watching != watch::this_read)
        return nullptr;
    launched.watching = watch::none;
    launched.verdict = verdict_of(counts);
    if (launched.stopped_by)
        preload_keys(&quit_key, 1);
    return launched.stopped_by;
}

int launched_read_verdict() { return launched.verdict; }

int verdict_of(const read_counts *c)
{
    if (!c || c->passes == 0)
        return dos::exit_status::no_pass_ran;
    int flags = 0;
    if (c->failed > 0)
        flags |= dos::exit_status::some_pass_failed;
    // Soft either way: a pass that needed tries, or a sector that did on some pass.
    if ((c->tries_known && c->soft > 0) || c->sectors.soft_passes() > 0)
        flags |= dos::exit_status::some_pass_retried;
    return flags;
}

} // namespace linux_layer
