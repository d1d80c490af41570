/*
 * Turns the gathered reads and scans of a log into one text report. log_report walks the reads in
 * order, puts each scan ahead of the first read that starts after it, and writes for each read its
 * head lines, its outcome figures, the timeline and, where there are per-sector counts, the weak
 * sectors and the map. The helpers append to the one string `out` and end with a newline, so the
 * order of the calls is the order on the page. Clock times are shown in the zone offset of the
 * read's own start line, not in that of the machine making the report.
 */
#include "review/log_report.h"

#include "reports/log_format.h"
#include "reports/run_place.h"
#include "review/log_time.h"
#include "review/read_timeline.h"
#include "review/scan_run_report.h"
#include "review/sector_figures.h"
#include "text/report_text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace linux_layer {

namespace {

// The length in characters of the longest bar, that of the interval with the highest count.
constexpr std::size_t bar_width = 40;
constexpr std::size_t most_weak_sectors = 20;

// Right-aligns: "12" at width 5 gets three spaces before it. Text that is already as wide or wider
// comes back whole, never cut, so a column that must stay straight needs its width worked out
// first.
std::string padded(const std::string &text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The width of a column of the timeline: 8, or wider where a count needs
// it, so that every count stands apart from the one before it and the
// column stays straight.
std::size_t column_width(const read_timeline &timeline, std::uint64_t outcome_counts::*count)
{
    std::size_t widest = 0;
    for (const timeline_interval &i : timeline.intervals)
        widest = std::max(widest, std::to_string(i.counts.*count).size());
    // The one added is the gap to the column before: a largest count of 1234567 has 7 digits and
    // keeps the width 8, while 12345678 needs 9.
    return std::max<std::size_t>(8, widest + 1);
}

// How the read ended, in words. `stopped` is tested first because without a stop line there is no
// reason to look at; a reason that matches none of the known ones is shown as it stands in the
// log.
std::string end_text(const continuous_read &read)
{
    if (!read.stopped)
        return "no stop line: the log ends here (cut short, or the read still runs)";
    if (read.stopped_by == log_format::stopped_by::key)
        return "stopped by a key";
    if (read.stopped_by == log_format::stopped_by::exit)
        return "ended with the program";
    if (read.stopped_by == log_format::stopped_by::passes)
        return "stopped after its passes (--passes)";
    if (read.stopped_by == log_format::stopped_by::duration)
        return "stopped at its time (--for)";
    return read.stopped_by.empty() ? "stopped" : "stopped (" + read.stopped_by + ")";
}

// What the bars of a timeline count: the failed passes where the read had
// any, else the soft errors, else the passes; scaled to the interval with the
// most, and at least one character for one, so that a single failure in a
// long night is seen.
struct bar_scale {
    char mark;
    const char *what;
    std::uint64_t outcome_counts::*count;
    std::uint64_t most = 0;
};

bar_scale scale_of(const read_timeline &timeline)
{
    bar_scale scale = timeline.totals.failed ? bar_scale{'#', "failed passes", &outcome_counts::failed}
                      : timeline.totals.soft ? bar_scale{'+', "soft errors", &outcome_counts::soft}
                                             : bar_scale{'=', "passes", &outcome_counts::passes};
    // The largest count is taken over the same intervals that the bars are drawn for, so no bar
    // grows past bar_width.
    for (const timeline_interval &i : timeline.intervals)
        scale.most = std::max(scale.most, i.counts.*scale.count);
    return scale;
}

std::string bar(const outcome_counts &c, const bar_scale &scale)
{
    std::uint64_t n = c.*scale.count;
    // Must come before the division below: `most` is 0 when no interval counted anything.
    if (n == 0)
        return "";
    // Multiplies before dividing, as whole numbers: with a `most` of 1000, a count of 500 gives 20
    // marks, and a count of 1 gives 0, which is raised to 1.
    return std::string(std::max<std::size_t>(1, static_cast<std::size_t>(n * bar_width / scale.most)), scale.mark);
}

void add_timeline(std::string &out, const continuous_read &read, const read_timeline &timeline)
{
    // Intervals shorter than a minute would share the same HH:MM, so their labels keep the
    // seconds: 8 characters of the clock text instead of 5.
    bool seconds = timeline.step < std::chrono::minutes(1);
    bar_scale scale = scale_of(timeline);
    out += "  timeline, a line every " + step_text(timeline.step) + ", the bar the " + scale.what + ":\n";
    // Starts at the date of the read's start, so a date line appears only once an interval falls
    // on another day, as after midnight.
    std::string last_date = date_text(read.start, read.zone_offset_s);
    std::size_t label_width = seconds ? 8 : 5;
    // The widths are worked out over all intervals before the header is written, since the header
    // and the rows must share them.
    std::size_t passes_width = column_width(timeline, &outcome_counts::passes);
    std::size_t failed_width = column_width(timeline, &outcome_counts::failed);
    std::size_t soft_width = read.tries_known ? column_width(timeline, &outcome_counts::soft) : 8;
    out += "    " + std::string(label_width, ' ') + padded("passes", passes_width) + padded("failed", failed_width) +
           padded("soft", soft_width) + "\n";
    for (const timeline_interval &i : timeline.intervals) {
        std::string label = clock_text(i.start, read.zone_offset_s).substr(0, label_width);
        std::string date = date_text(i.start, read.zone_offset_s);
        if (date != last_date)
            out += "    " + date + "\n";
        last_date = date;
        // Where no pass told its tries, the soft column shows "-", because a 0 would claim that no
        // pass was soft.
        out += "    " + label + padded(std::to_string(i.counts.passes), passes_width) +
               padded(std::to_string(i.counts.failed), failed_width) +
               padded(read.tries_known ? std::to_string(i.counts.soft) : "-", soft_width);
        // An interval with nothing to draw ends right after its counts, without trailing spaces.
        std::string drawn = bar(i.counts, scale);
        out += (drawn.empty() ? "" : "  " + drawn) + "\n";
    }
}

char map_character(sector_class c)
{
    // Each class has its own case and there is no default, so a compiler can warn when a class is
    // added without a character. The return after the switch serves only values outside the
    // enumeration.
    switch (c) {
    case sector_class::unread: return '?';
    case sector_class::good: return '.';
    case sector_class::soft: return 's';
    case sector_class::sometimes: return 'x';
    case sector_class::always: return 'X';
    }
    return '?';
}

// The passes that needed tries, where the drive tells them; and the passes
// on which some sector was soft, where the log counts each sector.
std::string soft_text(const continuous_read &read, const outcome_counts &t)
{
    // Two separate figures, each left empty where the log cannot give it. Both can stand together,
    // as they count different things: passes whose tries showed a retry, and passes on which some
    // sector was soft.
    std::string passes_soft = read.tries_known ? "soft " + std::to_string(t.soft) + " (" + percent_text(t.soft, t.passes) + ")" : "";
    std::string sectors_soft;
    if (read.soft_sector_passes)
        sectors_soft = "a sector soft on " + std::to_string(*read.soft_sector_passes) + " passes (" +
                       percent_text(*read.soft_sector_passes, t.passes) + ")";
    else if (read.sector_soft_known && !read.tries_known)
        sectors_soft = "soft counted by sector (below)";
    // Only when both are missing is soft called unknown; otherwise the one that is there stands
    // alone, or both are joined by a comma.
    if (passes_soft.empty() && sectors_soft.empty())
        return "soft not known (the drive does not tell its tries)";
    return passes_soft.empty() ? sectors_soft : sectors_soft.empty() ? passes_soft : passes_soft + ", " + sectors_soft;
}

// Lists the weak sectors with their failures, texts and times. The totals in the first line cover
// all of them, even when the list below is cut at most_weak_sectors.
void add_weak_sectors(std::string &out, const continuous_read &read, const sector_figures &figures)
{
    std::size_t never = static_cast<std::size_t>(
        std::count_if(figures.last.begin(), figures.last.end(), [](const sector_counts &c) { return c.passes == 0; }));
    // A sector no pass judged is no good one: it is told apart.
    std::string unjudged = never ? ", " + std::to_string(never) + " judged on no pass" : "";
    if (figures.weak.empty()) {
        out += "  weak sectors: none of " + std::to_string(figures.last.size()) + unjudged + "\n";
        return;
    }
    out += "  weak sectors: " + std::to_string(figures.weak.size()) + " of " + std::to_string(figures.last.size()) + unjudged +
           (figures.weak.size() > most_weak_sectors ? ", the " + std::to_string(most_weak_sectors) + " weakest" : "") + "\n";
    // Takes the front of figures.weak as it comes: the list has to be ordered weakest first
    // already for the heading "the 20 weakest" to hold.
    for (std::size_t n = 0; n < figures.weak.size() && n < most_weak_sectors; ++n) {
        const sector_counts &c = figures.weak[n];
        out += "    sector " + std::to_string(c.sector) + place_text(read, c.sector) + ": " + std::to_string(c.failed) + " of " +
               std::to_string(c.passes) + " failed (" + percent_text(c.failed, c.passes) + "), soft " + std::to_string(c.soft);
        for (const auto &[text, passes] : c.texts)
            out += "; " + text + " " + std::to_string(passes);
        // Both ends are optional, and the time span is written only when both are there; a sector
        // listed just for being soft may have no failure to date.
        if (c.first_failure && c.last_failure)
            out += "; from " + clock_text(*c.first_failure, read.zone_offset_s) + " to " +
                   clock_text(*c.last_failure, read.zone_offset_s);
        out += "\n";
    }
}

// A row a track where the geometry is known (the track's sectors across),
// else rows of 20 sectors.
void add_sector_map(std::string &out, const continuous_read &read, const sector_figures &figures)
{
    out += "  map of the run (. good, s soft, x failed on some passes, X failed on every pass, ? judged on no pass):\n";
    const geometry &g = read.shape;
    std::string row, label;
    // Writes out the row gathered so far, if any, and empties it. The label is left alone, so a
    // flush must come before the label is changed.
    auto flush = [&] {
        if (!row.empty())
            out += "    " + label + "  " + row + "\n";
        row.clear();
    };
    for (std::size_t n = 0; n < figures.last.size(); ++n) {
        const sector_counts &c = figures.last[n];
        std::optional<place> placed = place_of(g, c.sector);
        // The label decides which row a sector belongs to. Without a known place, sector 47 gets
        // the label 40, the first of its group of 20.
        std::string this_label = placed ? padded("C" + std::to_string(placed->cylinder), 4) + " H" + std::to_string(placed->head)
                                        : padded(std::to_string(c.sector - c.sector % 20), 6);
        if (this_label != label || row.empty()) {
            flush();
            label = this_label;
            // Blanks stand in for the sectors before the run, so that columns line up between
            // rows: sector 47 without geometry starts at column 7. Only the first sector of a row
            // is placed this way and the others are simply appended, so figures.last must hold
            // consecutive sectors in ascending order.
            std::uint32_t column = placed ? placed->sector - g.first_sector : c.sector % 20;
            row.assign(column, ' ');
        }
        row += map_character(class_of(c));
    }
    // No label change follows the last sector, so without this the last row would be lost.
    flush();
}

} // namespace

// Words a step so that it reads on after "every": "every minute", "every 10 s". The casts drop any
// remainder, so the text is exact only for a step that is a whole number of the unit chosen; 90 s
// reads as "1 min".
std::string step_text(std::chrono::nanoseconds step)
{
    namespace chrono = std::chrono;
    auto s = chrono::duration_cast<chrono::seconds>(step);
    if (s == chrono::seconds(1))
        return "second";
    if (s < chrono::minutes(1))
        return std::to_string(s.count()) + " s";
    if (s == chrono::minutes(1))
        return "minute";
    if (s < chrono::hours(1))
        return std::to_string(chrono::duration_cast<chrono::minutes>(s).count()) + " min";
    if (s == chrono::hours(1))
        return "hour";
    if (s < chrono::days(1))
        return std::to_string(chrono::duration_cast<chrono::hours>(s).count()) + " h";
    if (s == chrono::days(1))
        return "day";
    return std::to_string(chrono::duration_cast<chrono::days>(s).count()) + " days";
}

std::string percent_text(std::uint64_t part, std::uint64_t whole)
{
    char buffer[32];
    // A whole of 0 gives 0.0% rather than a division by zero.
    double percent = whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    // A rare failure is no 0.0%: two figures of it, 0.025%.
    int decimals = percent > 0 && percent < 0.1 ? 1 - static_cast<int>(std::floor(std::log10(percent))) : 1;
    // For 1 of 4000 the percentage is 0.025, its logarithm about -1.6, rounded down -2, so 3
    // decimals are printed. From 0.1% upwards one decimal is used: 1 of 3 gives 33.3%.
    std::snprintf(buffer, sizeof buffer, "%.*f%%", decimals, percent);
    return buffer;
}

// The leading space belongs to the result, so callers can append it straight after a sector
// number, and an unknown place leaves no gap.
std::string place_text(const continuous_read &read, std::uint32_t sector)
{
    std::optional<place> where = place_of(read.shape, sector);
    if (!where)
        return "";
    char buffer[64];
    report_text text(buffer, sizeof buffer);
    text.add(" (");
    add_place(text, *where);
    text.add(')');
    return text.data();
}

std::string run_text(const continuous_read &read)
{
    char buffer[64];
    report_text run(buffer, sizeof buffer);
    add_run_sectors(run, read.first_sector, read.count); // as the summary names it
    std::string text = std::string(1, read.drive) + ": " + run.data();
    if (!read.place.empty())
        text += " (" + read.place + ")";
    return text;
}

// Builds the whole report. Reads and scans are numbered separately, each from 1.
std::string log_report(const log_contents &log, const std::string &log_name)
{
    std::size_t count = log.reads.size();
    std::string out = log_name + ": " + std::to_string(count) + (count == 1 ? " continuous read" : " continuous reads");
    if (!log.scans.empty())
        out += log.scans.size() == 1 ? ", 1 scan" : ", " + std::to_string(log.scans.size()) + " scans";
    out += "\n";
    std::size_t number = 0, scans_told = 0;
    // The scans among the reads, in the order they started.
    auto add_scans_before = [&](std::size_t line) {
        while (scans_told < log.scans.size() && log.scans[scans_told].line < line) {
            out += scan_run_report(log.scans[scans_told], scans_told + 1);
            ++scans_told;
        }
    };
    for (const finished_read &done : log.reads) {
        add_scans_before(done.read.line);
        const continuous_read &read = done.read;
        const read_timeline &timeline = done.timeline;
        const outcome_counts &t = timeline.totals;
        out += "\nRead " + std::to_string(++number) + " (line " + std::to_string(read.line) + "): " + run_text(read);
        out += read.path.empty() ? "\n" : ", " + read.path + "\n";
        out += "  " + date_text(read.start, read.zone_offset_s) + " " + clock_text(read.start, read.zone_offset_s) +
               " to " + clock_text(read.end, read.zone_offset_s) + " (" + zone_text(read.zone_offset_s) + "), " +
               span_text(read.end - read.start) + "; " + end_text(read) + "\n";
        out += "  " + std::to_string(t.passes) + (t.passes == 1 ? " pass: " : " passes: ") + std::to_string(t.failed) +
               " failed (" + percent_text(t.failed, t.passes) + "), ";
        out += soft_text(read, t) + "\n";
        for (const text_count &tc : timeline.texts)
            out += "  " + tc.text + " " + std::to_string(tc.passes) + "\n";
        // A read without passes has no stretch to tell. Otherwise the count is always given, and
        // the times only for a stretch that has passes and is placed in time.
        if (t.passes > 0) {
            const good_stretch &g = timeline.longest_good;
            out += "  longest good stretch: " + std::to_string(g.passes) + (g.passes == 1 ? " pass" : " passes");
            if (g.passes > 0 && !g.placed)
                out += ", at a time the log does not tell (its lines stand for several changes each)";
            else if (g.passes > 0)
                out += ", " + clock_text(g.from, read.zone_offset_s) + " to " + clock_text(g.to, read.zone_offset_s) +
                       " (" + span_text(g.to - g.from) + ")";
            out += "\n";
        }
        add_timeline(out, read, timeline);
        const sector_figures &figures = done.figures;
        // Empty where the log has no counts per sector; a heading and a map of nothing are then
        // left out.
        if (!figures.last.empty()) {
            add_weak_sectors(out, read, figures);
            add_sector_map(out, read, figures);
        }
    }
    // No line number reaches this limit, so the scans that started after the last read, or all of
    // them in a log without reads, are told here.
    add_scans_before(std::numeric_limits<std::size_t>::max());
    return out;
}

} // namespace linux_layer
