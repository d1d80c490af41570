/*
 * Keeps the outcome of every sector scanned as an ordered list of extents without gaps, and
 * answers what the worst mark of a stretch is. count_read cuts one read into runs of equal
 * verdicts and hands each to record, which splits extents at the run's ends, counts the pass in
 * those between, and joins neighbours that have become equal. Lookups are binary searches, so each
 * change must leave the extents sorted and touching.
 */
#include "scan/scan_state.h"

#include <algorithm>

namespace linux_layer {

// Works on a copy, so record can compare the result with a neighbour before it changes anything.
// Soft and unknown reads count in `read` too; a failed pass does not, and its code replaces that
// of an earlier failure.
scan_extent counted(scan_extent extent, sector_verdict how, std::uint16_t code)
{
    switch (how) {
    case sector_verdict::unjudged:
        break;
    case sector_verdict::first_try:
        ++extent.read;
        break;
    case sector_verdict::soft:
        ++extent.read;
        ++extent.soft;
        break;
    case sector_verdict::tries_unknown:
        ++extent.read;
        ++extent.unknown;
        break;
    case sector_verdict::failed:
        ++extent.failed;
        extent.last_code = dos::error_code(code);
        break;
    }
    return extent;
}

// The order of the tests is the order of severity: 3 reads and 1 failure give some_failed, 0 reads
// and 2 failures all_failed.
cell_mark mark_of(const scan_extent &extent)
{
    if (extent.failed > 0)
        return extent.read == 0 ? cell_mark::all_failed : cell_mark::some_failed;
    if (extent.soft > 0)
        return cell_mark::soft;
    if (extent.unknown > 0)
        return cell_mark::tries_unknown;
    return extent.read > 0 ? cell_mark::first_try : cell_mark::unread;
}

namespace {

// The marks are characters and do not sort by severity: 'X' (88) is below 's' (115).
int rank_of(cell_mark mark)
{
    switch (mark) {
    case cell_mark::unread: return 0;
    case cell_mark::first_try: return 1;
    case cell_mark::tries_unknown: return 2;
    case cell_mark::soft: return 3;
    case cell_mark::some_failed: return 4;
    case cell_mark::all_failed: return 5;
    }
    return 0;
}

} // namespace

scan_state::scan_state(std::uint64_t first, std::uint64_t count, const scan_identity &medium)
{
    map_.first = first;
    map_.count = count;
    map_.medium = medium;
    map_.next = first;
    map_.extents.push_back({first, count, 0, 0, 0, -1, 0});
}

// Finds the first extent that starts beyond `sector` and steps back one: with starts 0, 100 and
// 200, sector 150 gives index 1. `sector` must not lie before the range, or there is nothing to
// step back to.
std::size_t scan_state::extent_at(std::uint64_t sector) const
{
    auto after = std::upper_bound(map_.extents.begin(), map_.extents.end(), sector,
                                  [](std::uint64_t s, const scan_extent &e) { return s < e.first; });
    return static_cast<std::size_t>(after - map_.extents.begin()) - 1;
}

std::size_t scan_state::split_at(std::uint64_t sector)
{
    std::size_t i = extent_at(sector);
    scan_extent &holder = map_.extents[i];
    if (holder.first == sector)
        return i;
    // Both parts keep the same counts: 0+100 split at 30 becomes 0+30 and 30+70. The insert may
    // move the vector's storage, so `holder` is not used after it.
    scan_extent tail = holder;
    tail.first = sector;
    tail.count = holder.first + holder.count - sector;
    holder.count = sector - holder.first;
    map_.extents.insert(map_.extents.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
    return i + 1;
}

void scan_state::record(std::uint64_t first, std::uint64_t count, sector_verdict how, std::uint16_t code)
{
    if (count == 0 || how == sector_verdict::unjudged)
        return;
    std::uint64_t end = first + count;
    std::size_t i = extent_at(first);
    std::vector<scan_extent> &extents = map_.extents;
    // A sequential scan mostly grows the extent behind it: the boundary moves,
    // and nothing is inserted or erased.
    if (extents[i].first == first && i > 0 && extents[i].count > count) {
        // With 0+100 read once and 100+900 unread, a first-try read of 100+10 leaves 0+110 and
        // 110+890. A run that takes the whole extent goes the long way, since this one would leave
        // it empty.
        scan_extent grown = counted(extents[i], how, code);
        if (grown.same_counts(extents[i - 1])) {
            extents[i - 1].count += count;
            extents[i].first += count;
            extents[i].count -= count;
            return;
        }
    }
    std::size_t from = split_at(first);
    // This split inserts behind `from`, which therefore stays right. No extent starts at the
    // range's end, so a run that reaches it goes to the end of the list.
    std::size_t to = end < map_.first + map_.count ? split_at(end) : extents.size();
    for (std::size_t k = from; k < to; ++k)
        extents[k] = counted(extents[k], how, code);
    // Neighbours that now have equal counts become one.
    std::size_t lo = from > 0 ? from - 1 : 0;
    // The extent after the run, where there is one, is compared too, as it may now match.
    std::size_t hi = std::min(to, extents.size() - 1);
    std::size_t keep = lo;
    for (std::size_t k = lo + 1; k <= hi; ++k) {
        if (extents[k].same_counts(extents[keep]))
            extents[keep].count += extents[k].count;
        else
            extents[++keep] = extents[k];
    }
    // `keep` is the last extent kept: if 0 to 2 merged into one, 1 and 2 are erased.
    extents.erase(extents.begin() + static_cast<std::ptrdiff_t>(keep) + 1,
                  extents.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
}

cell_mark scan_state::worst(std::uint64_t from, std::uint64_t n) const
{
    cell_mark worst = cell_mark::unread;
    std::uint64_t end = std::min(from + n, map_.first + map_.count);
    // Has to come before extent_at, which needs a sector inside the range.
    if (n == 0 || from >= end || from < map_.first)
        return worst;
    for (std::size_t i = extent_at(from); i < map_.extents.size() && map_.extents[i].first < end; ++i)
        if (cell_mark mark = mark_of(map_.extents[i]); rank_of(mark) > rank_of(worst))
            worst = mark;
    return worst;
}

void count_read(scan_state &state, std::uint64_t first, std::uint32_t count, const scan_verdicts &into)
{
    std::uint32_t i = 0;
    while (i < count) {
        std::uint32_t j = i + 1;
        // Failures join only with equal codes, as record takes one code for a run: two first-try
        // sectors, then failures with codes 4, 4 and 16, make three calls.
        while (j < count && into.verdict[j] == into.verdict[i] &&
               (into.verdict[i] != sector_verdict::failed || into.code[j] == into.code[i]))
            ++j;
        state.record(first + i, j - i, into.verdict[i], into.code[i]);
        i = j;
    }
}

} // namespace linux_layer
