/*
 * Turns the per-sector lines of a read into the lists a report draws. sector_sweep takes the lines
 * in time order: add() gets running totals and subtracts the previous ones, while add_delta() gets
 * growth and adds it to columns of its own. run_sectors fills each snapshot out to one entry a
 * sector, so an index means the same sector in the totals and in both kinds of column. figures()
 * then picks the columns to show and sorts the weak sectors.
 */
#include "review/sector_figures.h"

#include <algorithm>
#include <map>

namespace linux_layer {

namespace {

// Every sector of the run, with the counts the snapshot has for it.  A
// sector the line leaves out never failed nor was soft; the passes that
// judged it are those the line's judged runs give it, or, in a log that
// does not tell them, those of the sectors listed.  Where neither tells,
// the sector stays unknown: a pass that failed before it never judged it.
std::vector<sector_counts> run_sectors(std::uint32_t first_sector, std::uint32_t last_sector, const sector_snapshot &snapshot)
{
    // Points into the snapshot, which outlives the call. If a sector is listed twice, the later
    // entry wins.
    std::map<std::uint32_t, const sector_counts *> by_sector;
    std::uint64_t judged = 0;
    for (const sector_counts &c : snapshot.sectors) {
        by_sector[c.sector] = &c;
        judged = std::max(judged, c.passes);
    }
    std::vector<sector_counts> sectors;
    // If last_sector is the largest 32-bit number, ++s wraps to 0, and the second test then ends a
    // run that starts above 0.
    for (std::uint32_t s = first_sector; s <= last_sector && s >= first_sector; ++s) {
        auto it = by_sector.find(s);
        sector_counts counts = it == by_sector.end() ? sector_counts{} : *it->second;
        if (it == by_sector.end())
            counts.passes = snapshot.judged ? 0 : judged;
        counts.sector = s;
        sectors.push_back(std::move(counts));
    }
    // Runs are clipped to the sectors asked for, and a listed sector keeps its own passes. A run
    // 1-9 with 40 passes and sector 5 listed sets 40 on the other eight.
    if (snapshot.judged)
        for (const sector_snapshot::judged_run &run : *snapshot.judged)
            for (std::uint32_t s = std::max(run.first, first_sector); s <= run.last && s <= last_sector && s >= first_sector; ++s)
                if (!by_sector.contains(s))
                    sectors[s - first_sector].passes = run.passes;
    return sectors;
}

// A count that went down gives 0 rather than wrapping: 5 less 7 is 5 - min(5, 7) = 0. Texts that
// did not grow are left out.
sector_counts minus(const sector_counts &later, const sector_counts &earlier)
{
    sector_counts d;
    d.sector = later.sector;
    d.passes = later.passes - std::min(later.passes, earlier.passes);
    d.failed = later.failed - std::min(later.failed, earlier.failed);
    d.soft = later.soft - std::min(later.soft, earlier.soft);
    for (const auto &[text, passes] : later.texts) {
        auto before = earlier.texts.find(text);
        std::uint64_t was = before == earlier.texts.end() ? 0 : before->second;
        if (passes > was)
            d.texts[text] = passes - was;
    }
    return d;
}

// Texts are not added, so columns built from deltas carry none; the heartbeat columns do.
void add_to(sector_counts &sum, const sector_counts &more)
{
    sum.passes += more.passes;
    sum.failed += more.failed;
    sum.soft += more.soft;
}

double failed_share(const sector_counts &c) { return c.passes ? static_cast<double>(c.failed) / static_cast<double>(c.passes) : 0; }

} // namespace

// Failures outrank softness: 2 failed of 5 is sometimes, 5 of 5 always, whatever the soft count.
sector_class class_of(const sector_counts &c)
{
    if (c.passes == 0)
        return sector_class::unread;
    if (c.failed == 0)
        return c.soft ? sector_class::soft : sector_class::good;
    return c.failed >= c.passes ? sector_class::always : sector_class::sometimes;
}

sector_sweep::sector_sweep(std::uint32_t first_sector, std::uint32_t last_sector, wall_time start, bool columns)
    : first_sector_(first_sector), last_sector_(last_sector), columns_(columns), from_(start)
{
}

void sector_sweep::add(const sector_snapshot &snapshot)
{
    if (last_sector_ < first_sector_)
        return;
    // The first snapshot is measured against zero counts at the read's start, so its column holds
    // everything up to then.
    if (!any_)
        before_ = run_sectors(first_sector_, last_sector_, sector_snapshot{from_, {}, 0, std::nullopt});
    any_ = true;
    std::vector<sector_counts> now = run_sectors(first_sector_, last_sector_, snapshot);
    if (columns_) {
        sector_column column{from_, snapshot.at, {}};
        for (std::size_t i = 0; i < now.size(); ++i)
            column.sectors.push_back(minus(now[i], before_[i]));
        kept_.push_back(std::move(column));
    }
    // Replaced after the column is built, which still needs the earlier totals.
    before_ = std::move(now);
    from_ = snapshot.at;
}

// Each sector in `changed` must lie in the run, as its number less first_sector_ is used as an
// index.
void sector_sweep::add_delta(wall_time from, wall_time to, const std::vector<sector_counts> &changed)
{
    if (!columns_ || last_sector_ < first_sector_)
        return;
    // Every column holds as many deltas as the others, the last filling up,
    // so that joining keeps them alike.
    if (!deltas_.empty() && last_deltas_ < deltas_per_column_) {
        sector_column &last = deltas_.back();
        last.to = to;
        for (const sector_counts &c : changed)
            add_to(last.sectors[c.sector - first_sector_], c);
        ++last_deltas_;
        return;
    }
    // Full, every column whole: neighbours join in pairs before the next begins.
    if (deltas_.size() == most_delta_columns) {
        // 240 columns become 120 of twice the deltas. The limit is even, so pairing leaves no
        // column over.
        std::vector<sector_column> joined;
        for (std::size_t i = 0; i + 1 < deltas_.size(); i += 2) {
            sector_column pair = std::move(deltas_[i]);
            pair.to = deltas_[i + 1].to;
            for (std::size_t r = 0; r < pair.sectors.size(); ++r)
                add_to(pair.sectors[r], deltas_[i + 1].sectors[r]);
            joined.push_back(std::move(pair));
        }
        deltas_ = std::move(joined);
        deltas_per_column_ *= 2;
    }
    sector_column column{from, to, std::vector<sector_counts>(last_sector_ - first_sector_ + 1)};
    for (std::size_t i = 0; i < column.sectors.size(); ++i)
        column.sectors[i].sector = first_sector_ + static_cast<std::uint32_t>(i);
    for (const sector_counts &c : changed)
        add_to(column.sectors[c.sector - first_sector_], c);
    deltas_.push_back(std::move(column));
    last_deltas_ = 1;
}

sector_figures sector_sweep::figures() const
{
    sector_figures figures;
    // Set by add() alone: deltas without any snapshot still give empty figures.
    if (!any_)
        return figures;
    figures.heartbeat_columns = kept_;
    figures.columns = deltas_.empty() ? kept_ : deltas_;
    figures.columns_of_deltas = !deltas_.empty();
    figures.last = before_;
    for (const sector_counts &c : figures.last)
        if (c.failed > 0 || c.soft > 0)
            figures.weak.push_back(c);
    // A stable sort keeps sectors with equal shares and soft counts in sector order.
    std::stable_sort(figures.weak.begin(), figures.weak.end(), [](const sector_counts &a, const sector_counts &b) {
        if (failed_share(a) != failed_share(b))
            return failed_share(a) > failed_share(b);
        return a.soft > b.soft;
    });
    return figures;
}

} // namespace linux_layer
