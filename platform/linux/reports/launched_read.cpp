#include "reports/launched_read.h"

#include "reports/log_format.h"
#include "terminal/keyboard.h"

namespace linux_layer {

namespace {

enum class watch { none, next_read, this_read };

watch watching = watch::none;
read_limits limits;
const char *stopped_by = nullptr; // the limit the read reached, once reached
int verdict = no_pass_ran;

// The key that ends the read at its limit, as any key would; the read takes
// it unechoed.  Then Q, at the menu, once the read has ended.
constexpr char stop_key = ' ';
constexpr char quit_key = 'Q';

} // namespace

void watch_next_read(const read_limits &wanted)
{
    limits = wanted;
    watching = watch::next_read;
    stopped_by = nullptr;
    verdict = no_pass_ran;
}

void launched_read_begins()
{
    if (watching == watch::next_read)
        watching = watch::this_read;
    else
        watching = watch::none;
}

void launched_read_passed(const read_counts &c)
{
    if (watching != watch::this_read || stopped_by)
        return;
    if (limits.passes && c.passes >= limits.passes)
        stopped_by = log_format::stopped_by::passes;
    else if (limits.duration_ns && c.end_ns - c.start_ns >= limits.duration_ns)
        stopped_by = log_format::stopped_by::duration;
    if (stopped_by)
        preload_keys(&stop_key, 1);
}

const char *launched_read_ends(const read_counts *counts)
{
    if (watching != watch::this_read)
        return nullptr;
    watching = watch::none;
    verdict = verdict_of(counts);
    if (stopped_by)
        preload_keys(&quit_key, 1);
    return stopped_by;
}

int launched_read_verdict() { return verdict; }

int verdict_of(const read_counts *c)
{
    if (!c || c->passes == 0)
        return no_pass_ran;
    int flags = 0;
    if (c->failed > 0)
        flags |= some_pass_failed;
    if (c->tries_known && c->soft > 0)
        flags |= some_pass_retried;
    return flags;
}

} // namespace linux_layer
