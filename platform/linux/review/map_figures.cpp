/*
 * Judges the runs of a scan map by their counts of read, failed, soft and unknown passes.
 * verdict_of is the base: rate_class_of refines its "failed on some passes" by rate, and
 * verdicts_of sums sectors by it. worst_runs_of ranks the runs with `worse`.
 */
#include "review/map_figures.h"

#include <algorithm>

namespace linux_layer {

namespace {

// The failure rate of a run over the passes that reached it, as a share of 1.
double failure_rate(const scan_extent &e)
{
    std::uint64_t reached = e.read + e.failed;
    return reached == 0 ? 0.0 : static_cast<double>(e.failed) / static_cast<double>(reached);
}

// Whether `a` ranks ahead of `b`: 1 failure in 2 passes goes before 30 in 100, and at equal rates
// 2 in 4 before 1 in 2. The first sector settles the last ties, so the order does not depend on
// the sort.
bool worse(const scan_extent &a, const scan_extent &b)
{
    bool a_every = a.failed > 0 && a.read == 0, b_every = b.failed > 0 && b.read == 0;
    if (a_every != b_every)
        return a_every;
    double ra = failure_rate(a), rb = failure_rate(b);
    if (ra != rb)
        return ra > rb;
    if (a.failed != b.failed)
        return a.failed > b.failed;
    if (a.soft != b.soft)
        return a.soft > b.soft;
    return a.first < b.first;
}

} // namespace

// The order of the tests is the rank: one failure outweighs any number of soft passes, and soft
// outweighs unknown tries.
map_verdict verdict_of(const scan_extent &e)
{
    if (e.failed > 0)
        return e.read == 0 ? map_verdict::failed_every : map_verdict::failed_some;
    if (e.read == 0)
        return map_verdict::unread;
    if (e.soft > 0)
        return map_verdict::soft;
    if (e.unknown > 0)
        return map_verdict::tries_unknown;
    return map_verdict::first_try;
}

const char *verdict_name(map_verdict verdict)
{
    switch (verdict) {
    case map_verdict::first_try: return "read at the first try";
    case map_verdict::tries_unknown: return "read, tries unknown";
    case map_verdict::soft: return "soft (read after retries)";
    case map_verdict::failed_some: return "failed on some passes";
    case map_verdict::failed_every: return "failed on every pass";
    case map_verdict::unread: return "not read";
    }
    return "";
}

rate_class rate_class_of(const scan_extent &e)
{
    switch (verdict_of(e)) {
    case map_verdict::first_try: return rate_class::none;
    case map_verdict::unread: return rate_class::unread;
    case map_verdict::tries_unknown: return rate_class::tries_unknown;
    case map_verdict::soft: return rate_class::soft;
    case map_verdict::failed_every: return rate_class::every_pass;
    case map_verdict::failed_some: break;
    }
    // In whole numbers, so that the classes' edges are exact: 1 of 100 is not under 1 %.
    std::uint64_t reached = e.read + e.failed;
    // Here both `read` and `failed` are above 0. 1 of 100 compares 100 < 100 and so falls to the
    // next class.
    if (e.failed * 100 < reached)
        return rate_class::under_1;
    if (e.failed * 10 < reached)
        return rate_class::under_10;
    if (e.failed * 2 < reached)
        return rate_class::under_50;
    return rate_class::half_or_more;
}

verdict_counts verdicts_of(const scan_map &map)
{
    verdict_counts counts;
    // Counts sectors, not runs.
    for (const scan_extent &e : map.extents)
        counts[verdict_of(e)] += e.count;
    return counts;
}

worst_runs worst_runs_of(const scan_map &map, std::size_t most)
{
    // Pointers to the extents, not copies: the list a user reads is short.
    std::vector<const scan_extent *> bad;
    worst_runs worst;
    for (const scan_extent &e : map.extents)
        if (e.failed > 0 || e.soft > 0) {
            bad.push_back(&e);
            worst.total_sectors += e.count;
        }
    // The totals cover every bad run, also those beyond `most`.
    worst.total_runs = bad.size();
    std::size_t shown = std::min(most, bad.size());
    // Only the first `shown` places are put in order; the rest is not needed.
    std::partial_sort(bad.begin(), bad.begin() + static_cast<std::ptrdiff_t>(shown), bad.end(),
                      [](const scan_extent *a, const scan_extent *b) { return worse(*a, *b); });
    for (std::size_t i = 0; i < shown; ++i)
        worst.runs.push_back(*bad[i]);
    return worst;
}

} // namespace linux_layer
