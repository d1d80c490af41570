// The timeline of one continuous read, gathered in one sweep over its lines
// as they come, so that a night's log costs the report no more memory than
// a minute's: the running totals, the few latest lines each figure still
// looks back to, and for every step a timeline may take, the counts at its
// boundaries.  A step whose boundaries outgrow any timeline is let go; the
// day step is kept, as the timelines of longer reads take whole days.
#pragma once

#include "clock/clocks.h"
#include "reports/pass_kind.h"
#include "review/read_timeline.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace linux_layer {


// The most intervals a timeline of a read is ever asked for (the picture's).
inline constexpr std::size_t most_timeline_intervals = 120;

class read_sweep {
public:
    read_sweep(wall_time start, long zone_offset_s);

    // What the lines tell, each as soon as its line is found sound, in the
    // order the lines tell them: the totals after a pass (only where they
    // move on), passes ended by a time, a change of the outcome, and that a
    // heartbeat or the stop listed the failures by text after `passes`.
    void count_point(std::uint64_t passes, std::uint64_t failed, std::uint64_t soft);
    void mark(wall_time at, std::uint64_t passes);
    void change(std::uint64_t pass, pass_kind kind, const std::string &text);
    void failures_told(text_tally told);
    void longest_good_run(std::uint64_t passes) { longest_good_run_ = passes; }

    // The read ended (its stop line, or the end of the log): what waited on
    // a later line is settled as the log's end leaves it.
    void finish();

    // Of a finished read: its timeline of about `most` intervals (at most
    // most_timeline_intervals), from the lines' totals or from the changes.
    read_timeline timeline(std::size_t most, bool by_totals) const;

    // The texts of the failed passes the outcome lines name, first seen first.
    const std::vector<std::string> &failure_texts() const { return texts_; }

    struct mark_at {
        wall_time at;
        std::uint64_t passes;
    };
    struct point_at {
        std::uint64_t passes = 0, failed = 0, soft = 0;
    };

private:
    static constexpr std::uint32_t no_text = UINT32_MAX;

    // Text counts that moved on: by how much, by the text's number.
    using moved_texts = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

    // The end of a pass as the marks place it, known once a mark reaches it.
    struct pass_end_query {
        std::uint64_t pass = 0;
        std::optional<wall_time> at;
    };

    // The counts of passes 1 to `pass` from the changes: the failed passes
    // of the text of the change still open, the rest settled in `texts_since`.
    struct change_counts {
        std::uint64_t failed = 0, soft = 0;
        std::uint32_t open_text = no_text;
        std::uint64_t open_failed = 0;
        std::uint32_t last_failed_text = no_text; // of a change up to `pass`
    };

    // The counts at one boundary of a step, each part settled when the
    // lines after it tell it.
    struct boundary {
        std::uint64_t passes = 0; // ended before the boundary
        double passes_by = 0;     // with the share of the one under way
        bool counted = false;
        point_at totals;          // from the totals of the lines
        change_counts by_changes;
        moved_texts texts_since; // settled since the boundary before
    };

    // Which settled text counts moved since a boundary looked last.
    struct text_watch {
        std::vector<std::uint64_t> seen;
        std::uint64_t looked = 0;
    };

    struct step_sweep {
        std::chrono::nanoseconds step;
        wall_time first, next; // the boundary at or before the start; the next to settle
        bool kept = true;      // false: more intervals than any timeline has
        std::vector<boundary> boundaries;
        std::size_t uncounted = 0, unchanged = 0; // the first not yet settled
        text_watch watch;
    };

    struct distinct_mark {
        std::uint64_t passes;
        wall_time first_at, last_at;
        bool very_first;
    };

    struct stretch_query {
        std::uint64_t passes = 0;
        pass_end_query from, to;
    };

    void settle_boundaries(wall_time at, std::uint64_t passes);
    void count_boundary(boundary &b) const;
    void settle_counted(std::uint64_t below);
    void settle_changed(std::uint64_t below);
    change_counts counts_now(std::uint64_t pass) const;
    void look(text_watch &watch, moved_texts *moved) const;
    bool resolve(pass_end_query &q) const;
    void resolve_queries();
    pass_end_query query(std::uint64_t pass) const;
    void close_good(std::uint64_t to);
    void close_group();
    std::uint32_t text_id(const std::string &text);
    void settle_text(std::uint32_t id, std::uint64_t passes);
    std::string likely_text(const change_counts &at) const;
    std::map<std::string, std::uint64_t> texts_between(const std::map<std::uint32_t, std::uint64_t> &settled,
                                                       std::uint32_t open_before, std::uint64_t failed_before,
                                                       const change_counts &later) const;

    wall_time start_;
    long zone_offset_s_;
    std::vector<step_sweep> steps_;

    mark_at last_mark_;
    bool last_mark_first_ = true;                 // the last mark is the start's
    std::uint64_t passes_at_end_time_ = 0;        // of the first mark at the last mark's time
    bool end_time_first_ = true;
    std::array<distinct_mark, 4> distinct_{};     // the latest passes counts, oldest first
    std::size_t distinct_count_ = 0;

    std::array<point_at, 3> points_{};            // the latest totals, oldest first
    std::size_t point_count_ = 1;

    // The changes: the counts of the stretches settled, by text too, and the open one.
    bool any_change_ = false;
    std::uint64_t open_pass_ = 0;
    pass_kind open_kind_ = pass_kind::good;
    std::uint32_t open_text_ = no_text;
    std::uint64_t settled_failed_ = 0, settled_soft_ = 0;
    std::uint32_t last_failed_text_ = no_text, first_failed_text_ = no_text;
    std::vector<std::string> texts_;
    std::unordered_map<std::string, std::uint32_t> text_ids_;
    std::vector<std::uint64_t> settled_texts_;
    // The texts by when their settled count last moved, the latest first.
    std::vector<std::uint64_t> moved_at_;
    std::vector<std::uint32_t> newer_, older_;
    std::uint32_t latest_moved_ = no_text;
    std::uint64_t moves_ = 0;
    std::uint32_t pass_zero_failed_text_ = no_text;  // a failed change of pass 0

    // The failures a heartbeat or the stop listed last, and the change
    // counts after its pass.
    std::optional<text_tally> failures_;
    std::optional<std::uint64_t> longest_good_run_;
    std::uint64_t told_passes_ = 0;
    bool told_settled_ = false;
    change_counts told_counts_;
    text_watch told_watch_;

    // The longest good stretch by the changes, and by the totals' points.
    std::uint64_t good_from_ = 1;
    pass_end_query good_from_at_;
    bool good_from_waits_ = false;
    stretch_query good_best_;
    std::uint64_t group_from_ = 0, group_last_ = 0, group_failed_ = 0;
    pass_end_query group_from_at_, group_last_at_;
    stretch_query counted_best_;

    // At the end: the change counts after the last pass, and the text
    // counts settled since the pass of the told failures.
    change_counts final_counts_;
    moved_texts told_moved_;

    bool finished_ = false;
};

} // namespace linux_layer
