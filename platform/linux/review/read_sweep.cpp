/*
 * Follows a run of passes as it is fed in and works out what held at the timeline's boundaries and
 * where the longest stretches lay. Three streams come in: mark ties pass counts to times,
 * count_point gives running totals of failed and soft passes, and change tells when the outcome of
 * the passes turns. Only the latest marks and points are kept, so a boundary or a pass's time is
 * settled as soon as the stream moves past it, and waits until then. finish comes last and settles
 * what still waits.
 */
#include "review/read_sweep.h"


#include <algorithm>
#include <cmath>
#include <map>

namespace linux_layer {

namespace {

// a * b / c rounded down, for counts of passes that a product would overflow.
__extension__ typedef unsigned __int128 wide;
std::uint64_t scaled(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    // A divisor of 0 gives 0, which count_boundary relies on when no pass failed or was soft
    // between two points.
    return c == 0 ? 0 : static_cast<std::uint64_t>(static_cast<wide>(a) * b / c);
}

constexpr std::chrono::nanoseconds day = std::chrono::days(1);

} // namespace

read_sweep::read_sweep(wall_time start, long zone_offset_s) : start_(start), zone_offset_s_(zone_offset_s), last_mark_{start, 0}
{
    // Each step starts at the boundary before the start, so its first interval may begin earlier
    // than the run itself.
    for (std::chrono::nanoseconds step : timeline_steps) {
        wall_time first = boundary_before(start, step, zone_offset_s);
        steps_.push_back({step, first, first + step, true, {}, 0, 0, {}});
    }
    // The start is itself a mark with 0 passes. It must be in place before the queries below,
    // which resolve on it at once.
    distinct_[0] = {0, start, start, true};
    distinct_count_ = 1;
    group_from_at_ = query(0);
    group_last_at_ = group_from_at_;
    good_from_at_ = query(0);
}

// Where the boundaries between the last mark and this one fall, the passes
// ended by each are spread evenly over the time between the two marks.
void read_sweep::settle_boundaries(wall_time at, std::uint64_t passes)
{
    // Read before mark() moves it on: the stretch being divided is the one from the previous mark
    // to this one.
    const mark_at from = last_mark_;
    for (step_sweep &s : steps_) {
        if (!s.kept || s.next > at)
            continue;
        // A step that would need too many intervals is given up for good and its memory released;
        // steps of a day are exempt. From a first boundary at 10:00, a mark at 12:30 makes 2 + 1 =
        // 3 intervals of an hour.
        if (s.step != day && static_cast<std::size_t>((at - s.first) / s.step + 1) > most_timeline_intervals) {
            s.kept = false;
            s.boundaries = {};
            s.watch = {};
            continue;
        }
        for (; s.next <= at; s.next += s.step) {
            boundary b;
            // Boundaries up to the last mark are already settled, so this one lies after it and
            // the divisor is not 0. With 10 passes between the marks, a boundary at 0.35 of the
            // way has 3 ended passes; at 0.5 it has 4, as the pass ending just there falls after
            // it. passes_by keeps the fraction, 3.5 and 5.
            long double share = std::chrono::duration<long double, std::nano>(s.next - from.at) / (at - from.at);
            std::uint64_t between = passes - from.passes;
            // Pass k of the stretch ends at share k/between; those with k/between < share ended before.
            auto ended = static_cast<std::uint64_t>(std::max(0.0L, std::ceil(static_cast<long double>(between) * share) - 1));
            b.passes = from.passes + std::min(ended, between);
            b.passes_by = static_cast<double>(static_cast<long double>(from.passes) + share * static_cast<long double>(between));
            // The points may already be past this boundary; if not, it stays uncounted until
            // settle_counted reaches it.
            count_boundary(b);
            s.boundaries.push_back(std::move(b));
        }
        // Keeps `uncounted` at the first boundary that still lacks totals, where settle_counted
        // and finish take up.
        while (s.uncounted < s.boundaries.size() && s.boundaries[s.uncounted].counted)
            ++s.uncounted;
    }
}

// The totals at a boundary, where the latest points already pass it.
void read_sweep::count_boundary(boundary &b) const
{
    // Looks for the two neighbouring points around the boundary, the earlier of which may lie
    // right on it. Without such a pair the boundary is left uncounted.
    for (std::size_t k = 1; k < point_count_; ++k)
        if (points_[k].passes > b.passes && points_[k - 1].passes <= b.passes) {
            const point_at &a = points_[k - 1], &after = points_[k];
            // Failed and soft passes are shared out together first, then split. Over 10 passes
            // with 4 failed and 2 soft, a boundary 5 passes in gets 5 * 6 / 10 = 3, of which 3 * 4
            // / 6 = 2 failed and 1 soft, so rounding cannot make the parts exceed their sum.
            std::uint64_t failed = after.failed - a.failed, not_good = failed + after.soft - a.soft;
            std::uint64_t so_far = scaled(b.passes - a.passes, not_good, after.passes - a.passes);
            std::uint64_t failed_so_far = scaled(so_far, failed, not_good);
            b.totals = {b.passes, a.failed + failed_so_far, a.soft + so_far - failed_so_far};
            b.counted = true;
            return;
        }
}

// Takes running totals, not differences. Points with the same failed total form a group, and the
// longest group is the longest stretch without a new failure as the counts show it.
void read_sweep::count_point(std::uint64_t passes, std::uint64_t failed, std::uint64_t soft)
{
    point_at point{passes, failed, soft};
    if (point_count_ == points_.size()) {
        // A full window drops its oldest point by moving it to the end, where the new one
        // overwrites it.
        std::rotate(points_.begin(), points_.begin() + 1, points_.end());
        --point_count_;
    }
    points_[point_count_++] = point;
    // Only after the point is stored, as count_boundary searches the stored points.
    settle_counted(passes);
    if (failed != group_failed_) {
        // The old group is closed while its last point and times are still in the fields.
        close_group();
        group_from_ = passes;
        group_failed_ = failed;
        group_from_at_ = query(passes);
    }
    group_last_ = passes;
    group_last_at_ = query(passes);
}

// The boundaries that this point, the first past them, settles.
void read_sweep::settle_counted(std::uint64_t below)
{
    for (step_sweep &s : steps_) {
        // Strictly below, because a boundary's totals need a point past it.
        for (; s.uncounted < s.boundaries.size() && s.boundaries[s.uncounted].passes < below; ++s.uncounted)
            count_boundary(s.boundaries[s.uncounted]);
    }
}

void read_sweep::mark(wall_time at, std::uint64_t passes)
{
    // Must come first, while last_mark_ still holds the previous mark.
    settle_boundaries(at, passes);
    distinct_mark &latest = distinct_[distinct_count_ - 1];
    if (latest.passes == passes) {
        // A repeated pass count only moves last_at: first_at tells when the count was reached,
        // last_at when it was last seen unchanged.
        latest.last_at = at;
    } else {
        if (distinct_count_ == distinct_.size()) {
            std::rotate(distinct_.begin(), distinct_.begin() + 1, distinct_.end());
            --distinct_count_;
        }
        distinct_[distinct_count_++] = {passes, at, at, false};
    }
    // Of several marks at the same time, the first one's pass count is kept.
    if (at > last_mark_.at) {
        passes_at_end_time_ = passes;
        end_time_first_ = false;
    }
    last_mark_ = {at, passes};
    // Tried at each mark, so that a waiting query meets the mark that reaches its pass before that
    // mark leaves the window.
    resolve_queries();
}

// The result may still lack a time; a query stored in a field is completed later by
// resolve_queries.
read_sweep::pass_end_query read_sweep::query(std::uint64_t pass) const
{
    pass_end_query q{pass, std::nullopt};
    resolve(q);
    return q;
}

// The end of a pass: that of the first mark to reach it, or a share of the
// way from the mark before.
bool read_sweep::resolve(pass_end_query &q) const
{
    if (q.at)
        return true;
    for (std::size_t i = 0; i < distinct_count_; ++i) {
        const distinct_mark &at = distinct_[i];
        if (at.passes < q.pass)
            continue;
        // The mark's own time serves when it hits the pass exactly, when it is the start of the
        // run, or when the mark before it is no longer in the window.
        if (at.very_first || at.passes == q.pass || i == 0) {
            q.at = at.first_at;
            return true;
        }
        // The share starts from the last time the lower count was seen. With 10 passes last seen
        // at 20 s and 20 first seen at 40 s, pass 15 ends at 30 s.
        const distinct_mark &from = distinct_[i - 1];
        long double share = static_cast<long double>(q.pass - from.passes) / static_cast<long double>(at.passes - from.passes);
        q.at = from.last_at +
               std::chrono::nanoseconds(static_cast<long long>(share * static_cast<long double>((at.first_at - from.last_at).count())));
        return true;
    }
    return false;
}

void read_sweep::resolve_queries()
{
    // Lists the queries held in fields; one added to the class must be added here too, or it would
    // never get its time.
    for (pass_end_query *q : {&good_from_at_, &good_best_.from, &good_best_.to, &group_from_at_, &group_last_at_,
                              &counted_best_.from, &counted_best_.to})
        resolve(*q);
}

read_sweep::change_counts read_sweep::counts_now(std::uint64_t pass) const
{
    // The settled counts stop before the open run, whose passes up to and including `pass` are
    // added here: failing since pass 7 and asked at pass 10, that is 4 more. Its text is told
    // apart, as settled_texts_ does not include it yet.
    change_counts c{settled_failed_, settled_soft_, no_text, 0, last_failed_text_};
    if (any_change_ && open_pass_ <= pass) {
        std::uint64_t n = pass - open_pass_ + 1;
        if (open_kind_ == pass_kind::failed) {
            c.failed += n;
            c.open_text = open_text_;
            c.open_failed = n;
        } else if (open_kind_ == pass_kind::soft) {
            c.soft += n;
        }
    }
    return c;
}

void read_sweep::look(text_watch &watch, moved_texts *moved) const
{
    // Texts may have been added since this watch last looked; they start from 0.
    if (watch.seen.size() < texts_.size())
        watch.seen.resize(texts_.size());
    // The list runs from the text that moved last to older ones, so the walk stops at the first
    // that has not moved since the last look. Without `moved` the look only sets a new base for
    // the next one.
    for (std::uint32_t id = latest_moved_; id != no_text && moved_at_[id] > watch.looked; id = older_[id]) {
        std::uint64_t n = settled_texts_[id] - watch.seen[id];
        if (n > 0 && moved)
            moved->push_back({id, n});
        watch.seen[id] = settled_texts_[id];
    }
    watch.looked = moves_;
}

// The boundaries and the told failures that a change past them settles.
void read_sweep::settle_changed(std::uint64_t below)
{
    for (step_sweep &s : steps_) {
        // Passes below the change have their final outcome, so the counts at these boundaries can
        // no longer alter.
        for (; s.unchanged < s.boundaries.size() && s.boundaries[s.unchanged].passes < below; ++s.unchanged) {
            boundary &b = s.boundaries[s.unchanged];
            b.by_changes = counts_now(b.passes);
            look(s.watch, &b.texts_since);
        }
    }
    if (!told_settled_ && told_passes_ < below) {
        told_counts_ = counts_now(told_passes_);
        look(told_watch_, nullptr);
        told_settled_ = true;
    }
}

std::uint32_t read_sweep::text_id(const std::string &text)
{
    // The id is the text's index, so the vectors below must grow together. A moved_at_ of 0 means
    // not yet in the list.
    auto [it, added] = text_ids_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
    if (added) {
        texts_.push_back(text);
        settled_texts_.push_back(0);
        moved_at_.push_back(0);
        newer_.push_back(no_text);
        older_.push_back(no_text);
    }
    return it->second;
}

void read_sweep::settle_text(std::uint32_t id, std::uint64_t passes)
{
    settled_texts_[id] += passes;
    // Takes the text out of its place in the list, joining its neighbours. One that is not the
    // latest has a newer neighbour, so only the older side needs a test.
    if (moved_at_[id] != 0 && latest_moved_ != id) {
        older_[newer_[id]] = older_[id];
        if (older_[id] != no_text)
            newer_[older_[id]] = newer_[id];
    }
    if (latest_moved_ != id) {
        older_[id] = latest_moved_;
        newer_[id] = no_text;
        if (latest_moved_ != no_text)
            newer_[latest_moved_] = id;
        latest_moved_ = id;
    }
    // Counted up before use, so that 0 stays free for texts never moved. Moving each text to the
    // front with a rising number keeps the order that look() depends on.
    moved_at_[id] = ++moves_;
}

// Both ends belong to the stretch, so passes 5 to 9 make 5. The first test drops an empty stretch,
// as when one failed change follows another; of equal stretches the earlier one stays.
void read_sweep::close_good(std::uint64_t to)
{
    if (to >= good_from_ && to - good_from_ + 1 > good_best_.passes)
        good_best_ = {to - good_from_ + 1, good_from_at_, query(to)};
}

void read_sweep::close_group()
{
    // Both ends are counts of passes already done, so no 1 is added: from 10 to 25 is 15 passes.
    if (group_last_ - group_from_ > counted_best_.passes)
        counted_best_ = {group_last_ - group_from_, group_from_at_, group_last_at_};
}

void read_sweep::change(std::uint64_t pass, pass_kind kind, const std::string &text)
{
    // Has to run before the open run is replaced, as counts_now reads it.
    settle_changed(pass);
    // The longest good stretch: from the change after a failed one to the pass before the next failed one.
    if (good_from_waits_) {
        good_from_ = pass;
        // The stretch begins in time where the pass before it ended.
        good_from_at_ = query(pass - 1);
        good_from_waits_ = false;
    }
    if (kind == pass_kind::failed) {
        close_good(pass - 1);
        good_from_waits_ = true;
    }
    if (any_change_) {
        // The change's own pass belongs to the new run: opened at pass 7 and changed at 10, the
        // old one covers 7, 8 and 9.
        std::uint64_t passes = pass - open_pass_;
        if (open_kind_ == pass_kind::failed) {
            settled_failed_ += passes;
            settle_text(open_text_, passes);
        } else if (open_kind_ == pass_kind::soft) {
            settled_soft_ += passes;
        }
    }
    any_change_ = true;
    open_pass_ = pass;
    open_kind_ = kind;
    open_text_ = no_text;
    if (kind == pass_kind::failed) {
        open_text_ = text_id(text);
        last_failed_text_ = open_text_;
        if (first_failed_text_ == no_text)
            first_failed_text_ = open_text_;
        if (pass == 0)
            pass_zero_failed_text_ = open_text_;
    }
}

void read_sweep::failures_told(text_tally told)
{
    // Read before the move below empties `told`. The counts at that pass are fixed later, by the
    // first change past it or by finish.
    told_passes_ = told.passes;
    failures_ = std::move(told);
    told_settled_ = false;
}

void read_sweep::finish()
{
    if (finished_)
        return;
    finished_ = true;
    // The boundary after the end: no mark comes after it.
    for (step_sweep &s : steps_) {
        if (!s.kept)
            continue;
        boundary b;
        // Each kept step gets one closing boundary at the last mark, so its last interval may be
        // shorter than the step.
        b.passes = last_mark_.passes;
        b.passes_by = static_cast<double>(last_mark_.passes);
        count_boundary(b);
        s.boundaries.push_back(std::move(b));
        s.next += s.step;
        const point_at &last = points_[point_count_ - 1];
        for (; s.uncounted < s.boundaries.size(); ++s.uncounted) {
            boundary &pending = s.boundaries[s.uncounted];
            if (!pending.counted)
                pending.totals = {pending.passes, last.failed, last.soft};
            pending.counted = true;
        }
    }
    // The largest value lies past every real pass, so the boundaries still waiting are settled
    // with the last open run. This must precede the look below, which gathers what moved since the
    // failures were told.
    settle_changed(UINT64_MAX);
    look(told_watch_, &told_moved_);
    final_counts_ = counts_now(last_mark_.passes);
    // If the last change was a failed one, no good stretch is open to be closed.
    if (!good_from_waits_)
        close_good(last_mark_.passes);
    close_group();
    resolve_queries();
    // A pass that no mark reached has no time of its own; the last mark's time stands in for it.
    for (pass_end_query *q : {&good_best_.from, &good_best_.to, &counted_best_.from, &counted_best_.to})
        if (!q->at)
            q->at = last_mark_.at;
}

} // namespace linux_layer
