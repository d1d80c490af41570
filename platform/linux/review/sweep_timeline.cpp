// A finished read's timeline from the counts its sweep kept at the
// boundaries of each step: each interval the difference of the counts at
// its two ends, the failed passes where the lines carry totals shared out
// among the texts the changes give.
#include "review/read_sweep.h"
#include "review/read_timeline.h"

#include <algorithm>

namespace linux_layer {

namespace {

constexpr std::chrono::nanoseconds day = std::chrono::days(1);

} // namespace

// The text a failed pass most likely had where no change in its stretch
// tells one: the last failure told up to its pass, else the first after it,
// else the commonest of the read.
std::string read_sweep::likely_text(const change_counts &at) const
{
    if (at.last_failed_text != no_text)
        return texts_[at.last_failed_text];
    if (first_failed_text_ != no_text)
        return texts_[first_failed_text_];
    if (failures_ && !failures_->texts.empty())
        return std::max_element(failures_->texts.begin(), failures_->texts.end(),
                                [](const auto &x, const auto &y) { return x.second < y.second; })
            ->first;
    return "Unknown error";
}

// The failed passes by text that the changes count between two passes:
// those settled in between, with the open stretch at either end.
std::map<std::string, std::uint64_t> read_sweep::texts_between(const std::map<std::uint32_t, std::uint64_t> &settled,
                                                               std::uint32_t open_before, std::uint64_t failed_before,
                                                               const change_counts &later) const
{
    std::map<std::uint32_t, std::uint64_t> by_id = settled;
    if (later.open_text != no_text)
        by_id[later.open_text] += later.open_failed;
    if (open_before != no_text) {
        std::uint64_t &n = by_id[open_before];
        n -= std::min(n, failed_before);
    }
    std::map<std::string, std::uint64_t> texts;
    for (const auto &[id, passes] : by_id)
        if (passes > 0)
            texts[texts_[id]] += passes;
    return texts;
}

read_timeline read_sweep::timeline(std::size_t most, bool by_totals) const
{
    read_timeline timeline;
    const point_at &last_point = points_[point_count_ - 1];
    if (by_totals) {
        timeline.totals = {last_mark_.passes, last_point.failed, last_point.soft, {}};
        // The texts of the last heartbeat or stop that lists them, and the
        // failures since then shared out.
        text_tally told = failures_.value_or(text_tally{});
        timeline.totals.texts = told.texts;
        std::map<std::uint32_t, std::uint64_t> since;
        for (const auto &[id, passes] : told_moved_)
            since[id] += passes;
        std::map<std::string, std::uint64_t> weights =
            texts_between(since, told_counts_.open_text, told_counts_.open_failed, final_counts_);
        for (const auto &[text, passes] :
             shared_out(timeline.totals.failed - told.failed, weights, likely_text(final_counts_)))
            timeline.totals.texts[text] += passes;
    } else {
        timeline.totals = {last_mark_.passes, final_counts_.failed, final_counts_.soft, {}};
        for (std::size_t id = 0; id < texts_.size(); ++id)
            if (settled_texts_[id] > 0)
                timeline.totals.texts[texts_[id]] += settled_texts_[id];
        if (final_counts_.open_text != no_text)
            timeline.totals.texts[texts_[final_counts_.open_text]] += final_counts_.open_failed;
    }
    for (const auto &[text, passes] : timeline.totals.texts)
        timeline.texts.push_back({text, passes});
    std::stable_sort(timeline.texts.begin(), timeline.texts.end(),
                     [](const text_count &a, const text_count &b) { return a.passes > b.passes; });

    const stretch_query &best = by_totals ? counted_best_ : good_best_;
    if (best.passes > 0)
        timeline.longest_good = {best.passes, best.from.at.value_or(wall_time{}), best.to.at.value_or(wall_time{})};
    if (by_totals && longest_good_run_ && *longest_good_run_ > timeline.longest_good.passes)
        timeline.longest_good = {*longest_good_run_, {}, {}, false};

    timeline.step = interval_step(start_, last_mark_.at, zone_offset_s_, std::min(most, most_timeline_intervals));
    const std::chrono::nanoseconds step = timeline.step;
    auto kept = std::find_if(steps_.begin(), steps_.end(), [step](const step_sweep &s) { return s.kept && s.step == step; });
    // Longer than the steps: whole days, each at a boundary of the day step.
    bool days = kept == steps_.end();
    const step_sweep &s = days ? steps_.back() : *kept;
    if (s.boundaries.empty())
        return timeline;
    const boundary zero;
    const boundary *before = nullptr;
    std::size_t next = 0; // the first boundary not yet in an interval
    for (wall_time at = days ? boundary_before(start_, step, zone_offset_s_) : s.first; at <= last_mark_.at; at += step) {
        wall_time end = at + step;
        std::size_t index = days ? static_cast<std::size_t>((end - (s.first + day)) / day) : next;
        index = std::min(index, s.boundaries.size() - 1);
        const boundary &b = s.boundaries[index], &a = before ? *before : zero;
        std::map<std::uint32_t, std::uint64_t> settled;
        for (std::size_t i = next; i <= index; ++i)
            for (const auto &[id, passes] : s.boundaries[i].texts_since)
                settled[id] += passes;
        outcome_counts counts;
        counts.passes = b.passes - a.passes;
        if (by_totals) {
            counts.failed = b.totals.failed - a.totals.failed;
            counts.soft = b.totals.soft - a.totals.soft;
            // From pass 0: a failed change of pass 0 counts before any interval.
            std::uint32_t open_before = before ? a.by_changes.open_text : pass_zero_failed_text_;
            std::uint64_t failed_before = before ? a.by_changes.open_failed : 1;
            counts.texts = shared_out(counts.failed, texts_between(settled, open_before, failed_before, b.by_changes),
                                      likely_text(b.by_changes));
        } else {
            counts.failed = b.by_changes.failed - a.by_changes.failed;
            counts.soft = b.by_changes.soft - a.by_changes.soft;
            counts.texts = texts_between(settled, a.by_changes.open_text, a.by_changes.open_failed, b.by_changes);
        }
        timeline_interval interval{at, end, std::move(counts)};
        interval.passes_by_start = before ? a.passes_by : 0;
        interval.passes_by_end = end <= last_mark_.at ? b.passes_by : end_time_first_ ? 0 : static_cast<double>(passes_at_end_time_);
        timeline.intervals.push_back(std::move(interval));
        before = &b;
        next = index + 1;
    }
    return timeline;
}

} // namespace linux_layer
