#include "review/read_timeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace linux_layer {

namespace {

// a * b / c rounded down, for counts of passes that a product would overflow.
__extension__ typedef unsigned __int128 wide;
std::uint64_t scaled(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    return c == 0 ? 0 : static_cast<std::uint64_t>(static_cast<wide>(a) * b / c);
}

// The local clock's boundary at or before `at`: a whole number of steps
// since the epoch of the writer's local time.
wall_time boundary_before(wall_time at, std::chrono::nanoseconds step, long zone_offset_s)
{
    std::chrono::nanoseconds into_step = (at.time_since_epoch() + std::chrono::seconds(zone_offset_s)) % step;
    return at - (into_step < into_step.zero() ? into_step + step : into_step);
}

// Where `at` lies among the lines that give the pass count: after `from`
// (the last line before it) and up to `to`, `share` of the way; `to` null
// when no line comes after it, `from` null when it is before the start.
struct between_marks {
    const pass_mark *from = nullptr, *to = nullptr;
    long double share = 0;
};

between_marks around(const continuous_read &read, wall_time at)
{
    const auto &marks = read.marks;
    auto after = std::lower_bound(marks.begin(), marks.end(), at, [](const pass_mark &m, wall_time t) { return m.at < t; });
    between_marks b;
    if (after == marks.begin())
        return b;
    b.from = &*(after - 1);
    if (after != marks.end()) {
        b.to = &*after;
        b.share = std::chrono::duration<long double, std::nano>(at - b.from->at) / (b.to->at - b.from->at);
    }
    return b;
}

// How many passes ended before `at`.  Between two lines that give the count
// (an outcome line: pass P ended then; a heartbeat or stop: P passes so far)
// the passes in between are spread evenly over the time between them.
std::uint64_t passes_before(const continuous_read &read, wall_time at)
{
    between_marks b = around(read, at);
    if (!b.from)
        return 0;
    if (!b.to)
        return b.from->passes;
    std::uint64_t between = b.to->passes - b.from->passes;
    // Pass k of the stretch ends at share k/between; those with k/between < share ended before.
    auto ended = static_cast<std::uint64_t>(std::max(0.0L, std::ceil(static_cast<long double>(between) * b.share) - 1));
    return b.from->passes + std::min(ended, between);
}

// The counts of passes 1 to `last`.  Passes before the first change (a log
// that lost its first lines) count as good.
outcome_counts counts_up_to(const continuous_read &read, std::uint64_t last)
{
    outcome_counts counts;
    counts.passes = last;
    const auto &changes = read.changes;
    for (std::size_t i = 0; i < changes.size() && changes[i].pass <= last; ++i) {
        std::uint64_t to = i + 1 < changes.size() ? std::min(last, changes[i + 1].pass - 1) : last;
        std::uint64_t passes = to - changes[i].pass + 1;
        if (changes[i].kind == pass_kind::failed) {
            counts.failed += passes;
            counts.texts[changes[i].text] += passes;
        } else if (changes[i].kind == pass_kind::soft) {
            counts.soft += passes;
        }
    }
    return counts;
}

// The totals after pass `pass` where the lines carry them.  Between two
// points the failed and soft passes are spread evenly over the passes, the
// soft ones among those that were not good, so that no pass counts twice.
// Passes after the last point (a line without totals) count as good.
outcome_counts counted_up_to(const continuous_read &read, std::uint64_t pass)
{
    const auto &points = read.counts;
    auto after = std::upper_bound(points.begin(), points.end(), pass,
                                  [](std::uint64_t p, const count_point &c) { return p < c.passes; });
    const count_point &a = *(after - 1); // points start at pass 0
    outcome_counts counts;
    counts.passes = pass;
    counts.failed = a.failed;
    counts.soft = a.soft;
    if (after != points.end()) {
        const count_point &b = *after;
        std::uint64_t failed = b.failed - a.failed, not_good = failed + b.soft - a.soft;
        std::uint64_t so_far = scaled(pass - a.passes, not_good, b.passes - a.passes);
        std::uint64_t failed_so_far = scaled(so_far, failed, not_good);
        counts.failed += failed_so_far;
        counts.soft += so_far - failed_so_far;
    }
    return counts;
}

// `failed` passes among texts in proportion to `weights` (largest remainder
// first); all to `fallback` where no weight is given.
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
    std::stable_sort(remainders.begin(), remainders.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    for (std::size_t i = 0; given < failed; ++i, ++given)
        ++shares[remainders[i % remainders.size()].second];
    return shares;
}

// The text a failed pass most likely had where no change in its stretch
// tells one: the last failure told at or before pass `pass`, else the first
// after it, else the commonest of the read.
std::string likely_text(const continuous_read &read, std::uint64_t pass)
{
    const outcome_change *before = nullptr, *after = nullptr;
    for (const outcome_change &c : read.changes) {
        if (c.kind != pass_kind::failed)
            continue;
        if (c.pass <= pass)
            before = &c;
        else if (!after)
            after = &c;
    }
    if (before || after)
        return (before ? before : after)->text;
    if (read.failures && !read.failures->texts.empty())
        return std::max_element(read.failures->texts.begin(), read.failures->texts.end(),
                                [](const auto &x, const auto &y) { return x.second < y.second; })
            ->first;
    return "Unknown error";
}

outcome_counts difference(const outcome_counts &later, const outcome_counts &earlier)
{
    outcome_counts d;
    d.passes = later.passes - earlier.passes;
    d.failed = later.failed - earlier.failed;
    d.soft = later.soft - earlier.soft;
    for (const auto &[text, passes] : later.texts) {
        auto it = earlier.texts.find(text);
        std::uint64_t n = passes - (it == earlier.texts.end() ? 0 : it->second);
        if (n > 0)
            d.texts[text] = n;
    }
    return d;
}

good_stretch longest_good_stretch(const continuous_read &read)
{
    good_stretch best;
    std::uint64_t from = 1; // the first pass of the stretch being followed
    auto close = [&](std::uint64_t to) { // the stretch ends with pass `to`
        if (to >= from && to - from + 1 > best.passes)
            best = {to - from + 1, pass_end(read, from - 1), pass_end(read, to)};
    };
    for (std::size_t i = 0; i < read.changes.size(); ++i) {
        const outcome_change &change = read.changes[i];
        if (change.kind != pass_kind::failed)
            continue;
        close(change.pass - 1);
        std::uint64_t next = i + 1 < read.changes.size() ? read.changes[i + 1].pass : read.passes + 1;
        from = next;
    }
    close(read.passes);
    return best;
}

// Where the lines carry totals: the stretches between points with the same
// failed passes held no failure; the stop's longest good run is the longest
// where the lines show none so long (changes that came too fast to be written).
good_stretch longest_counted_stretch(const continuous_read &read)
{
    good_stretch best;
    const auto &points = read.counts;
    for (std::size_t a = 0, b = 0; a < points.size(); a = b) {
        b = a + 1;
        while (b < points.size() && points[b].failed == points[a].failed)
            ++b;
        std::uint64_t from = points[a].passes, to = points[b - 1].passes;
        if (to - from > best.passes)
            best = {to - from, pass_end(read, from), pass_end(read, to)};
    }
    if (read.longest_good_run && *read.longest_good_run > best.passes)
        best = {*read.longest_good_run, {}, {}, false};
    return best;
}

} // namespace

double passes_by(const continuous_read &read, wall_time at)
{
    between_marks b = around(read, at);
    if (!b.from)
        return 0;
    if (!b.to)
        return static_cast<double>(b.from->passes);
    return static_cast<double>(static_cast<long double>(b.from->passes) + b.share * static_cast<long double>(b.to->passes - b.from->passes));
}

wall_time pass_end(const continuous_read &read, std::uint64_t pass)
{
    const auto &marks = read.marks;
    auto at = std::lower_bound(marks.begin(), marks.end(), pass,
                               [](const pass_mark &m, std::uint64_t p) { return m.passes < p; });
    if (at == marks.end())
        return marks.back().at;
    if (at == marks.begin() || at->passes == pass)
        return at->at;
    const pass_mark &from = *(at - 1);
    long double share = static_cast<long double>(pass - from.passes) / static_cast<long double>(at->passes - from.passes);
    return from.at + std::chrono::nanoseconds(static_cast<long long>(share * static_cast<long double>((at->at - from.at).count())));
}

std::chrono::nanoseconds interval_step(wall_time from, wall_time to, long zone_offset_s, std::size_t most_intervals)
{
    using namespace std::chrono_literals;
    static constexpr std::chrono::seconds steps[] = {1s,    2s,    5s,    10s,   15s, 30s, 1min, 2min, 5min,
                                                     10min, 15min, 30min, 1h,    2h,  3h,  6h,   12h,  24h};
    for (std::chrono::nanoseconds step : steps) {
        wall_time first = boundary_before(from, step, zone_offset_s);
        if (static_cast<std::size_t>((to - first) / step + 1) <= most_intervals)
            return step;
    }
    // Longer than 40 days: whole days, as many as it takes.
    constexpr std::chrono::nanoseconds day = std::chrono::days(1);
    return ((to - from) / day / static_cast<long long>(most_intervals) + 2) * day;
}

read_timeline timeline_of(const continuous_read &read, std::size_t most_intervals)
{
    read_timeline timeline;
    // The counts after pass `pass`: the totals of the lines, the failed
    // passes of each stretch shared out among the texts its changes give.
    auto up_to = [&read](std::uint64_t pass) { return read.totals ? counted_up_to(read, pass) : counts_up_to(read, pass); };
    auto stretch = [&](std::uint64_t from, std::uint64_t to, const outcome_counts &earlier, const outcome_counts &later) {
        outcome_counts d = difference(later, earlier);
        if (read.totals)
            d.texts = shared_out(d.failed, difference(counts_up_to(read, to), counts_up_to(read, from)).texts,
                                 likely_text(read, to));
        return d;
    };
    timeline.totals = up_to(read.passes);
    if (read.totals) {
        // The texts of the last heartbeat or stop that lists them, and the
        // failures since then shared out.
        text_tally told = read.failures.value_or(text_tally{});
        outcome_counts at_told{told.passes, told.failed, 0, {}};
        timeline.totals.texts = told.texts;
        for (const auto &[text, passes] : stretch(told.passes, read.passes, at_told, timeline.totals).texts)
            timeline.totals.texts[text] += passes;
    }
    for (const auto &[text, passes] : timeline.totals.texts)
        timeline.texts.push_back({text, passes});
    std::stable_sort(timeline.texts.begin(), timeline.texts.end(),
                     [](const text_count &a, const text_count &b) { return a.passes > b.passes; });
    timeline.longest_good = read.totals ? longest_counted_stretch(read) : longest_good_stretch(read);

    timeline.step = interval_step(read.start, read.end, read.zone_offset_s, most_intervals);
    const std::chrono::nanoseconds step = timeline.step;
    outcome_counts before;
    std::uint64_t passes_then = 0;
    for (wall_time s = boundary_before(read.start, step, read.zone_offset_s); s <= read.end; s += step) {
        std::uint64_t passes_now = passes_before(read, s + step);
        outcome_counts by_end = up_to(passes_now);
        timeline.intervals.push_back({s, s + step, stretch(passes_then, passes_now, before, by_end)});
        before = std::move(by_end);
        passes_then = passes_now;
    }
    return timeline;
}

} // namespace linux_layer
