#include "review/map_figures.h"

#include <algorithm>
#include <map>

namespace linux_layer {

namespace {

std::uint64_t track_sectors(const scan_map &map) { return map.medium.shape.sectors; }

// The failure rate of a run over the passes that reached it, as a share of 1.
double failure_rate(const scan_extent &e)
{
    std::uint64_t reached = e.read + e.failed;
    return reached == 0 ? 0.0 : static_cast<double>(e.failed) / static_cast<double>(reached);
}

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
    for (const scan_extent &e : map.extents)
        counts[verdict_of(e)] += e.count;
    return counts;
}

bool map_has_tracks(const scan_map &map)
{
    const geometry &g = map.medium.shape;
    return g.known() && map.first + map.count <= std::uint64_t{g.cylinders} * g.heads * g.sectors;
}

std::string place_text(const scan_map &map, std::uint64_t sector)
{
    if (!map_has_tracks(map))
        return "";
    return track_text(map, sector) + " S" + std::to_string(sector % track_sectors(map) + 1);
}

std::string track_text(const scan_map &map, std::uint64_t sector)
{
    if (!map_has_tracks(map))
        return "";
    std::uint64_t track = sector / track_sectors(map);
    return "C" + std::to_string(track / map.medium.shape.heads) + " H" + std::to_string(track % map.medium.shape.heads);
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
    worst.total_runs = bad.size();
    std::size_t shown = std::min(most, bad.size());
    std::partial_sort(bad.begin(), bad.begin() + static_cast<std::ptrdiff_t>(shown), bad.end(),
                      [](const scan_extent *a, const scan_extent *b) { return worse(*a, *b); });
    for (std::size_t i = 0; i < shown; ++i)
        worst.runs.push_back(*bad[i]);
    return worst;
}

std::vector<map_region> worst_regions_of(const scan_map &map, std::size_t most)
{
    std::uint64_t length = map_has_tracks(map) ? track_sectors(map) : region_sectors;
    // Only the regions where something failed or was soft.  The regions that
    // lie wholly inside one run are all alike, and the sort keeps the first
    // of equals first: `most` of them stand for the rest, so that a disk
    // that failed whole costs no memory a region.
    std::map<std::uint64_t, map_region> by_number;
    auto add = [&](const scan_extent &e, std::uint64_t number) {
        std::uint64_t region_first = number * length;
        std::uint64_t region_end = region_first > UINT64_MAX - length ? UINT64_MAX : region_first + length;
        std::uint64_t from = std::max(region_first, e.first), to = std::min(region_end, e.first + e.count);
        map_region &region = by_number[number];
        region.first = std::max(region_first, map.first);
        region.count = std::min(region_end, map.first + map.count) - region.first;
        std::uint64_t n = to - from;
        if (e.failed > 0) {
            region.failed_sectors += n;
            if (e.read == 0)
                region.failed_every_pass += n;
        } else {
            region.soft_sectors += n;
        }
        region.failed_reads += n * e.failed;
        region.soft_reads += n * e.soft;
    };
    for (const scan_extent &e : map.extents) {
        if (e.failed == 0 && e.soft == 0)
            continue;
        std::uint64_t low = e.first / length, high = (e.first + e.count - 1) / length;
        add(e, low);
        for (std::uint64_t number = low + 1; number < high && number - low <= most; ++number)
            add(e, number);
        if (high != low)
            add(e, high);
    }
    std::vector<map_region> regions;
    for (const auto &[number, region] : by_number)
        regions.push_back(region);
    std::stable_sort(regions.begin(), regions.end(), [](const map_region &a, const map_region &b) {
        if (a.failed_every_pass != b.failed_every_pass)
            return a.failed_every_pass > b.failed_every_pass;
        if (a.failed_reads != b.failed_reads)
            return a.failed_reads > b.failed_reads;
        return a.soft_reads > b.soft_reads;
    });
    if (regions.size() > most)
        regions.resize(most);
    return regions;
}

} // namespace linux_layer
