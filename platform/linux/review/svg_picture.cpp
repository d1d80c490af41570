/*
 * Builds one SVG document from the reads and scans of one or more logs. svg_picture feeds a single
 * picture object, which appends elements to one string and moves a vertical cursor down past each
 * part; finish() wraps the string and uses the cursor as the page height. add_read sets the time
 * range first, because the rate line, strip, axis and heat map all place their marks by it. Text
 * colours are held for the whole document, so one failure text looks the same in each log.
 */
#include "review/svg_picture.h"

#include "review/log_report.h"
#include "review/log_time.h"
#include "review/picture_colours.h"
#include "review/read_timeline.h"
#include "review/scan_run_svg.h"
#include "review/sector_figures.h"
#include "review/svg_parts.h"
#include "text/printable.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace linux_layer {

namespace {

// The plot is 960 - 80 - 24 = 856 wide. Row labels are set to end 8 before its left edge.
constexpr double width = 960, left = 80, right = 24, plot_width = width - left - right;
constexpr double pi = 3.14159265358979323846;

// The failure texts, in the order the log first shows them.
const char *const text_colours[] = {"#6a1b9a", "#00838f", "#ad1457", "#5d4037", "#283593", "#827717", "#37474f"};

// The clock label of a time on the axis, as fine as the step.
std::string axis_label(wall_time at, std::chrono::nanoseconds step, long zone_offset_s)
{
    // A step of a day or more shows the date past its first five characters. A step from a minute
    // up shows the first five of the clock, and a finer one the whole clock.
    if (step >= std::chrono::days(1))
        return date_text(at, zone_offset_s).substr(5);
    std::string clock = clock_text(at, zone_offset_s);
    return step < std::chrono::minutes(1) ? clock : clock.substr(0, 5);
}

// "4 ms", "0.3 ms", of a read shorter than a second.
std::string duration_text(std::chrono::nanoseconds span)
{
    char buffer[32];
    // Kept as a fraction, so a read under a millisecond does not show as zero. Exactly 4 ms prints
    // as "4.0 ms", 250 ms as "250 ms".
    double ms = std::chrono::duration<double, std::milli>(span).count();
    std::snprintf(buffer, sizeof buffer, ms < 10 ? "%.1f ms" : "%.0f ms", ms);
    return buffer;
}

// Used in order: construct, begin_log for each log, the add calls from the top of the page down,
// finish at the end. Each add call draws at y_ and then moves it.
class picture {
public:
    explicit picture(const std::vector<named_log> &logs)
    {
        // Called for its side effect: each text gets its colour before anything is drawn, in the
        // order of the logs and their reads.
        for (const named_log &log : logs)
            for (const finished_read &done : log.contents->reads)
                for (const std::string &text : done.failure_texts)
                    colour_of(text);
    }

    // The ids of a section's marks: "read2-interval4", with several logs "log3-read2-interval4".
    void begin_log(const std::string &prefix) { id_prefix_ = prefix; }

    // Needs a timeline with at least one interval, as the first and last are read straight away.
    void add_read(const finished_read &done, std::size_t number_of_read)
    {
        const continuous_read &read = done.read;
        const read_timeline &timeline = *done.picture;
        const sector_figures &figures = done.figures;
        t0_ = timeline.intervals.front().start;
        t1_ = timeline.intervals.back().end;
        // A read shorter than a second fills the width on its own, rather than a sliver of its second.
        short_ = read.end - read.start < std::chrono::seconds(1);
        if (short_) {
            t0_ = read.start;
            // At least a millisecond, so that a read with equal start and end still has a range to
            // be drawn over.
            t1_ = read.start + std::max<std::chrono::nanoseconds>(read.end - read.start, std::chrono::milliseconds(1));
        }
        const outcome_counts &t = timeline.totals;
        out_ += "<g id=\"" + id_prefix_ + "read" + std::to_string(number_of_read) + "\">\n";
        out_ += svg_text(left, y_ + 22, "Read " + std::to_string(number_of_read) + ": " + run_text(read),
                             " font-size=\"16\" font-weight=\"bold\"");
        out_ += svg_text(left, y_ + 42,
                             date_text(read.start, read.zone_offset_s) + " " + clock_text(read.start, read.zone_offset_s) +
                                 " to " + clock_text(read.end, read.zone_offset_s) + " (" + zone_text(read.zone_offset_s) +
                                 "), " + span_text(read.end - read.start) + ": " + std::to_string(t.passes) +
                                 " passes, " + std::to_string(t.failed) + " failed (" + percent_text(t.failed, t.passes) +
                                 ")" + (read.tries_known ? ", soft " + std::to_string(t.soft) : ""));
        // Steps past the two heading lines, whose baselines are 22 and 42 below the old y_.
        y_ += 56;
        if (short_) {
            out_ += svg_text(left, y_ + 4, "A read of " + duration_text(read.end - read.start) +
                                                   ", drawn across the whole width", " class=\"short-read\" font-style=\"italic\"");
            y_ += 14;
        }
        // The calls run down the page, each starting where the one before left y_. The legend
        // follows the strip, which it explains.
        add_pass_rate(read, timeline);
        add_strip(read, timeline, number_of_read);
        add_legend(timeline);
        // Without per-sector counts there is neither map nor disk; the disk also needs the
        // medium's shape to place a sector.
        if (!figures.columns.empty()) {
            add_heat_map(read, figures, heat_map_columns(figures, timeline));
            if (read.shape.known())
                add_disk(read, figures);
        }
        out_ += "</g>\n";
        y_ += 24;
    }

    // The height is wherever y_ stands now, so anything added later would fall outside the page.
    // The white rectangle goes before the gathered elements because SVG paints in document order.
    std::string finish(const std::string &title)
    {
        std::string height = svg_number(y_);
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svg_number(width) + "\" height=\"" + height +
               "\" viewBox=\"0 0 " + svg_number(width) + " " + height + "\" font-family=\"sans-serif\" font-size=\"12\">\n"
               "<title>" + svg_escaped(title) + "</title>\n"
               "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n" + out_ + "</svg>\n";
    }

    // The section is told its top and returns its height without it, so y_ grows by that height
    // and a gap of 12.
    void add_scan(const scan_run &scan, std::size_t number_of_scan)
    {
        svg_section section = scan_run_svg(scan, number_of_scan, y_, left, plot_width);
        out_ += section.elements;
        y_ += section.height + 12;
    }

    void add_line(const std::string &text)
    {
        out_ += svg_text(left, y_ + 20, text);
        y_ += 30;
    }

private:
    // A text's colour; a text no outcome line names (a heartbeat's or the
    // stop's, of failures between two lines) gets the next one when drawn.
    const std::string &colour_of(const std::string &text)
    {
        // The size already counts the new entry, hence the - 1: the first text takes colour 0, and
        // the eighth of seven colours starts again at 0. A map's references stay valid when more
        // texts are added, so the returned one can be kept.
        auto [it, added] = text_colour_.try_emplace(text);
        if (added)
            it->second = text_colours[(text_colour_.size() - 1) % std::size(text_colours)];
        return it->second;
    }

    // Linear across the plot: with a range of 10 s, a time 2.5 s in stands at 80 + 856 * 0.25 =
    // 294. Times outside the range are not clipped here; callers clamp them first where that
    // matters.
    double x_of(wall_time at) const
    {
        // At least a nanosecond, as it is the divisor.
        std::chrono::nanoseconds shown = std::max(std::chrono::nanoseconds(1), t1_ - t0_);
        return left + plot_width * static_cast<double>((at - t0_).count()) / static_cast<double>(shown.count());
    }

    // Where a stretch of time stands across, and how wide: both ends on the
    // tenths of a pixel written, so that one mark ends where the next begins.
    std::pair<double, double> span_of(wall_time from, wall_time to) const
    {
        // Both ends are rounded rather than the width. Two stretches that meet at 100.04 both get
        // 100.0, where widths rounded on their own could leave a gap or an overlap.
        double x = std::round(x_of(from) * 10) / 10, end = std::round(x_of(to) * 10) / 10;
        // A very short stretch is still drawn 1 wide, so it may cover the start of the next.
        return {x, std::max(1.0, end - x)};
    }

    // Passes a second in each interval, over the part of it the read ran.
    void add_pass_rate(const continuous_read &read, const read_timeline &timeline)
    {
        constexpr double height = 60;
        std::vector<std::pair<double, double>> points;
        double most = 0;
        for (const timeline_interval &i : timeline.intervals) {
            // Just the part of the interval in which the read ran counts. Of a 10 s interval, 3 s
            // is under half and is skipped, 6 s is kept; with two intervals or fewer nothing is
            // dropped for being short.
            wall_time from = std::max(i.start, read.start), to = std::min(i.end, read.end);
            // A sliver of an interval at either end holds too few passes to say a rate.
            if (!short_ && (to - from) * 2 < i.end - i.start && timeline.intervals.size() > 2)
                continue;
            if (to <= from)
                continue;
            // Passes times a second, divided by the time run: 30 passes in 6 s are 5 a second. The
            // test above keeps the divisor positive.
            double rate = (i.passes_by_end - i.passes_by_start) * std::chrono::seconds(1) / (to - from);
            // The point stands in the middle of the time it measures, not at the interval's edge.
            points.push_back({x_of(from + (to - from) / 2), rate});
            most = std::max(most, rate);
        }
        out_ += svg_rect(left, y_, plot_width, height, "#f5f5f5");
        out_ += svg_text(left - 8, y_ + 10, svg_number(most) + "/s", " text-anchor=\"end\" font-size=\"10\"");
        out_ += svg_text(left - 8, y_ + height, "0", " text-anchor=\"end\" font-size=\"10\"");
        out_ += svg_text(left - 8, y_ + height / 2 + 4, "passes", " text-anchor=\"end\" font-size=\"10\"");
        // One rate across the whole width: a line, not a point no one sees.
        if (points.size() == 1)
            points = {{left, points[0].second}, {left + plot_width, points[0].second}};
        // With no positive rate there is nothing to scale by, so the frame is left without a line.
        if (most > 0 && !points.empty()) {
            std::string list;
            for (const auto &[x, rate] : points)
                list += svg_number(x) + "," + svg_number(y_ + height - 2 - (height - 12) * rate / most) + " ";
            // The highest rate lies 10 below the frame's top and zero 2 above its bottom, since 60
            // - 2 - 48 = 10; the stroke stays inside the frame.
            out_ += "<polyline class=\"pass-rate\" points=\"" + list + "\" fill=\"none\" stroke=\"#1565c0\" stroke-width=\"2\"/>\n";
        }
        y_ += height + 8;
    }

    // Three bands share one x range: failures from 0 to 40, soft from 41 to 47 and the commonest
    // text from 48 to 56 below y_.
    void add_strip(const continuous_read &read, const read_timeline &timeline, std::size_t number_of_read)
    {
        constexpr double strip = 40, band = 8;
        std::size_t n = 0;
        out_ += svg_text(left - 8, y_ + strip / 2 + 4, "failed", " text-anchor=\"end\" font-size=\"10\"");
        if (read.tries_known)
            out_ += svg_text(left - 8, y_ + strip + band, "soft", " text-anchor=\"end\" font-size=\"10\"");
        out_ += svg_text(left - 8, y_ + strip + 2 * band + 4, "text", " text-anchor=\"end\" font-size=\"10\"");
        // Edge to edge, with no seam of the background between two marks.
        out_ += "<g shape-rendering=\"crispEdges\">\n";
        for (const timeline_interval &i : timeline.intervals) {
            // Matters for a short read, whose range is narrower than its intervals. One that lies
            // wholly outside collapses to nothing and is skipped.
            wall_time from = std::clamp(i.start, t0_, t1_), to = std::clamp(i.end, t0_, t1_);
            if (to <= from && short_)
                continue;
            auto [x, w] = span_of(from, to);
            const outcome_counts &c = i.counts;
            std::string title = clock_text(i.start, read.zone_offset_s) + ": " + std::to_string(c.passes) + " passes, " +
                                std::to_string(c.failed) + " failed" + (read.tries_known ? ", " + std::to_string(c.soft) + " soft" : "");
            // The number in the id goes up just for intervals drawn, so skipped ones leave no gap.
            // The data attributes carry the plain counts, beside the title meant for people.
            out_ += "<rect id=\"" + id_prefix_ + "read" + std::to_string(number_of_read) + "-interval" + std::to_string(++n) +
                    "\" class=\"interval\" data-start=\"" + stamp_text(i.start, read.zone_offset_s) + "\" data-passes=\"" +
                    std::to_string(c.passes) + "\" data-failed=\"" + std::to_string(c.failed) + "\" data-soft=\"" +
                    std::to_string(c.soft) + "\" x=\"" + svg_number(x) + "\" y=\"" + svg_number(y_) + "\" width=\"" + svg_number(w) +
                    "\" height=\"" + svg_number(strip) + "\" fill=\"" + failure_colour(c.failed, c.passes) + "\"><title>" +
                    svg_escaped(title) + "</title></rect>\n";
            if (c.soft > 0)
                out_ += svg_rect(x, y_ + strip + 1, w, band - 2, soft_colour, " class=\"soft\"");
            if (!c.texts.empty()) {
                // The text with the most failed passes gives the colour; on a tie, max_element
                // keeps the first in the container's order.
                auto most = std::max_element(c.texts.begin(), c.texts.end(),
                                             [](const auto &a, const auto &b) { return a.second < b.second; });
                out_ += svg_rect(x, y_ + strip + band, w, band, colour_of(most->first), " class=\"text\"");
            }
        }
        out_ += "</g>\n";
        // The axis draws at y_, so the cursor must be past all three bands before it is called.
        y_ += strip + 2 * band + 2;
        add_axis(read, timeline);
    }

    // Clock times under the strip, far enough apart to be read.
    void add_axis(const continuous_read &read, const read_timeline &timeline)
    {
        // Draws a mark 5 long at the current y_ with its label centred under it.
        auto tick = [&](double x, const std::string &label) {
            out_ += "<line class=\"tick\" x1=\"" + svg_number(x) + "\" y1=\"" + svg_number(y_) + "\" x2=\"" + svg_number(x) + "\" y2=\"" +
                    svg_number(y_ + 5) + "\" stroke=\"#424242\"/>\n";
            out_ += svg_text(x, y_ + 17, label, " text-anchor=\"middle\" font-size=\"10\"");
        };
        // The axis's line: the x range the strip and the heat map share.
        out_ += "<line class=\"axis\" x1=\"" + svg_number(left) + "\" y1=\"" + svg_number(y_) + "\" x2=\"" + svg_number(left + plot_width) +
                "\" y2=\"" + svg_number(y_) + "\" stroke=\"#424242\"/>\n";
        // Here the range is the read itself, not whole intervals, so the ticks are its start and
        // its length at the far right.
        if (short_) {
            tick(left, clock_text(read.start, read.zone_offset_s));
            tick(left + plot_width, "+" + duration_text(read.end - read.start));
            y_ += 28;
            return;
        }
        const auto &intervals = timeline.intervals;
        double apart = plot_width / static_cast<double>(intervals.size());
        // Labels need 70 each. 24 intervals are 35.7 apart, 70 / 35.7 rounds up to 2, and so each
        // second boundary gets a tick.
        std::size_t every = static_cast<std::size_t>(std::ceil(70 / apart));
        for (std::size_t n = 0; n <= intervals.size(); n += every) {
            // There is one boundary more than there are intervals: the last has no interval
            // starting there and takes the end of the final one.
            wall_time at = n < intervals.size() ? intervals[n].start : intervals.back().end;
            tick(x_of(at), axis_label(at, timeline.step, read.zone_offset_s));
        }
        y_ += 28;
    }

    void add_legend(const read_timeline &timeline)
    {
        double x = left;
        auto swatch = [&](const std::string &fill, const std::string &label) {
            out_ += svg_rect(x, y_, 14, 14, fill, " stroke=\"#616161\" stroke-width=\"0.5\"");
            out_ += svg_text(x + 18, y_ + 11, label);
            // Moves on by an estimated width, 26 and 7 a byte of the label, so "soft" takes 54.
            // The entries of a row run on in one line.
            x += 26 + 7.0 * static_cast<double>(label.size());
        };
        out_ += svg_text(left - 8, y_ + 11, "failed", " text-anchor=\"end\" font-size=\"10\"");
        for (const failure_class &c : failure_classes)
            swatch(c.colour, c.label);
        swatch(soft_colour, "soft");
        swatch(no_pass_colour, "no pass, never judged");
        y_ += 22;
        // The texts start a second row at the left edge. Where the read has none, the row is left
        // out and a gap of 4 remains.
        x = left;
        if (!timeline.texts.empty())
            out_ += svg_text(left - 8, y_ + 11, "texts", " text-anchor=\"end\" font-size=\"10\"");
        for (const text_count &t : timeline.texts)
            swatch(colour_of(t.text), t.text + " " + std::to_string(t.passes));
        y_ += timeline.texts.empty() ? 4 : 26;
    }

    // Tests in the same order as class_of: no passes, then failures, then soft. Failures are
    // shaded by their share here, not put in two classes.
    std::string sector_colour(const sector_counts &c) const
    {
        if (c.passes == 0)
            return no_pass_colour;
        if (c.failed > 0)
            return failure_colour(c.failed, c.passes);
        return c.soft > 0 ? soft_colour : failure_classes[0].colour;
    }

    // The codes of the heartbeat interval that holds `at`, for a cell's title.
    static std::string codes_at(const sector_figures &figures, std::size_t row, wall_time at, long zone_offset_s)
    {
        // `row` serves as an index in each heartbeat column because all list the run's sectors in
        // the same order. Both ends of a beat count as inside, so a time on a shared boundary
        // takes the earlier one.
        for (const sector_column &beat : figures.heartbeat_columns) {
            if (at < beat.from || at > beat.to || row >= beat.sectors.size())
                continue;
            std::string codes;
            for (const auto &[text, passes] : beat.sectors[row].texts)
                codes += (codes.empty() ? "" : ", ") + text + " " + std::to_string(passes);
            // The log counts codes only from one heartbeat to the next.
            return "; codes " + clock_text(beat.from, zone_offset_s) + " to " + clock_text(beat.to, zone_offset_s) + ": " +
                   (codes.empty() ? "none" : codes);
        }
        return "; codes: the log has none for this time";
    }

    // A row a sector, a column from one line of per-sector counts to the
    // next (a delta's 10 s, or more): across the time axis's whole width,
    // what no column covers in the colour of no pass.
    // The deltas' columns, joined into the timeline's intervals where those
    // are longer: a night's map has the strip's columns, a minute's one per 10 s.
    static std::vector<sector_column> heat_map_columns(const sector_figures &figures, const read_timeline &timeline)
    {
        // Heartbeat columns are shown as they come; joining is for deltas alone.
        if (!figures.columns_of_deltas || figures.columns.empty())
            return figures.columns;
        std::vector<sector_column> joined;
        // SIZE_MAX stands for no interval yet. The first column is therefore pushed, and
        // joined.back() has something to return afterwards.
        std::size_t interval = 0, joined_interval = SIZE_MAX;
        for (const sector_column &column : figures.columns) {
            wall_time middle = column.from + (column.to - column.from) / 2;
            // The index just moves forward, which needs the columns in time order. Columns past
            // the final interval stay with it.
            while (interval + 1 < timeline.intervals.size() && timeline.intervals[interval].end <= middle)
                ++interval;
            const timeline_interval &i = timeline.intervals[interval];
            // Each column in the interval its middle lies in, where the interval is the longer.
            if (interval == joined_interval && column.to - column.from < i.end - i.start) {
                // Widens the last column and adds the counts to it. With deltas of 10 s and
                // intervals of 60 s, six deltas with their middles in one interval become one
                // column.
                sector_column &last = joined.back();
                last.to = column.to;
                for (std::size_t r = 0; r < last.sectors.size() && r < column.sectors.size(); ++r) {
                    // The texts are not summed: codes_at looks them up in the heartbeat columns
                    // instead.
                    last.sectors[r].passes += column.sectors[r].passes;
                    last.sectors[r].failed += column.sectors[r].failed;
                    last.sectors[r].soft += column.sectors[r].soft;
                }
                continue;
            }
            joined.push_back(column);
            joined_interval = interval;
        }
        return joined;
    }

    void add_heat_map(const continuous_read &read, const sector_figures &figures, const std::vector<sector_column> &columns)
    {
        std::size_t rows = figures.last.size();
        // The rows share a height of 200, but each is 1 to 12 high: 10 sectors get 12, 50 get 4
        // and 1000 get 1, which makes that map 1000 high.
        double row = std::clamp(200.0 / static_cast<double>(rows), 1.0, 12.0);
        out_ += svg_text(left, y_ + 14, "Each sector over time", " font-weight=\"bold\"");
        y_ += 22;
        // Sector numbers a readable step apart: 1, 2 or 5 times a power of ten rows, 12 pixels or more.
        std::size_t step = 1;
        // Tries 1, 2, 5, 10, 20 and so on until the labels stand 12 apart. At 4 a row it stops at
        // 5, at 1 a row at 20.
        for (std::size_t unit = 1; row * static_cast<double>(step) < 12; unit *= 10)
            for (std::size_t times : {1, 2, 5})
                if (row * static_cast<double>(step) < 12)
                    step = unit * times;
        for (std::size_t r = 0; r < rows; r += step)
            out_ += svg_text(left - 8, y_ + row * static_cast<double>(r) + std::min(row, 12.0) - 2,
                                 std::to_string(figures.last[r].sector), " class=\"row-label\" text-anchor=\"end\" font-size=\"10\"");
        out_ += "<g class=\"heat-map\" shape-rendering=\"crispEdges\">\n";
        // Drawn before the cells, so that it shows through just where no column lies over it.
        out_ += svg_rect(left, y_, plot_width, row * static_cast<double>(rows), no_pass_colour, " class=\"heat-map-frame\"");
        for (const sector_column &column : columns) {
            // Clamped to the strip's range, so that the map's columns line up with the marks and
            // the axis above it.
            wall_time from = std::clamp(column.from, t0_, t1_), to = std::clamp(column.to, t0_, t1_);
            auto [x, w] = span_of(from, to);
            // Trims a column widened to the minimum of 1 that would otherwise stick out past the
            // right edge.
            w = std::min(w, left + plot_width - x);
            // The row comes from the index, not the sector number, so it agrees with the labels
            // drawn from figures.last.
            for (std::size_t r = 0; r < column.sectors.size(); ++r) {
                const sector_counts &c = column.sectors[r];
                std::string title = "sector " + std::to_string(c.sector) + place_text(read, c.sector) + ", " +
                                    clock_text(column.from, read.zone_offset_s) + " to " + clock_text(column.to, read.zone_offset_s) +
                                    ": passes " + std::to_string(c.passes) + ", failed " + std::to_string(c.failed) + ", soft " +
                                    std::to_string(c.soft) + codes_at(figures, r, column.from + (column.to - column.from) / 2, read.zone_offset_s);
                out_ += "<rect x=\"" + svg_number(x) + "\" y=\"" + svg_number(y_ + row * static_cast<double>(r)) + "\" width=\"" +
                        svg_number(w) + "\" height=\"" + svg_number(row) + "\" fill=\"" + sector_colour(c) + "\"><title>" +
                        svg_escaped(title) + "</title></rect>\n";
            }
        }
        out_ += "</g>\n";
        y_ += row * static_cast<double>(rows) + 12;
    }

    // Each head of the run a disk; the run's cylinders as rings from the rim
    // inward, outer first, thick enough to see, and its sectors as wedges
    // on them, coloured by what the last counts say of them.  A run on one
    // track says no more than the heat map: it is left out.
    void add_disk(const continuous_read &read, const sector_figures &figures)
    {
        constexpr double outer = 110, inner = 30;
        const geometry &g = read.shape;
        // Sets give each cylinder and head once, in rising order; the ring of a cylinder is its
        // place in that order, so cylinders the run leaves out take no room.
        std::set<std::uint32_t> cylinders, heads;
        std::set<std::pair<std::uint32_t, std::uint32_t>> tracks;
        // Sectors that place_of cannot place are left out here and again when the wedges are
        // drawn.
        for (const sector_counts &c : figures.last)
            if (std::optional<place> where = place_of(g, c.sector)) {
                cylinders.insert(where->cylinder);
                heads.insert(where->head);
                tracks.insert({where->cylinder, where->head});
            }
        if (tracks.size() < 2)
            return;
        // The rings share the 80 between rim and hub, up to 18 each: 2 cylinders get 18, 10 get 8.
        double ring = std::min(18.0, (outer - inner) / static_cast<double>(cylinders.size()));
        out_ += svg_text(left, y_ + 14, "The run on the disk (its cylinders from the rim inward)", " font-weight=\"bold\"");
        y_ += 24;
        std::size_t drawn = 0;
        for (std::uint32_t head : heads) {
            if (drawn == 4)
                break;
            double cx = left + outer + static_cast<double>(drawn++) * (2 * outer + 40), cy = y_ + outer;
            out_ += "<circle cx=\"" + svg_number(cx) + "\" cy=\"" + svg_number(cy) + "\" r=\"" + svg_number(outer) +
                    "\" fill=\"#eeeeee\" stroke=\"#616161\"/>\n<circle cx=\"" + svg_number(cx) + "\" cy=\"" + svg_number(cy) +
                    "\" r=\"" + svg_number(inner - 4) + "\" fill=\"#ffffff\" stroke=\"#616161\"/>\n";
            out_ += svg_text(cx, cy + 4, "head " + std::to_string(head), " text-anchor=\"middle\" font-size=\"10\"");
            for (const sector_counts &c : figures.last) {
                std::optional<place> placed = place_of(g, c.sector);
                if (!placed || placed->head != head)
                    continue;
                const place &where = *placed;
                auto index = static_cast<double>(std::distance(cylinders.begin(), cylinders.find(where.cylinder)));
                // One less than the ring's width, which leaves a gap to the next ring. At a width
                // of 18 the outermost runs from 110 in to 93.
                double r1 = outer - ring * index, r0 = r1 - ring + 1;
                // The first sector starts at the top, hence the - pi / 2. Angles grow clockwise
                // because y grows downward in SVG, and with 18 sectors each wedge takes 20
                // degrees.
                double a0 = 2 * pi * (where.sector - g.first_sector) / g.sectors - pi / 2, a1 = a0 + 2 * pi / g.sectors;
                auto point = [&](double r, double a) { return svg_number(cx + r * std::cos(a)) + "," + svg_number(cy + r * std::sin(a)); };
                // The path follows the outer arc clockwise, goes straight inward, and comes back
                // along the inner arc, so the two sweep flags differ. The large-arc flag of 0 fits
                // a wedge under half the circle.
                out_ += "<path class=\"disk-sector\" d=\"M" + point(r1, a0) + " A" + svg_number(r1) + "," + svg_number(r1) + " 0 0 1 " +
                        point(r1, a1) + " L" + point(r0, a1) + " A" + svg_number(r0) + "," + svg_number(r0) + " 0 0 0 " + point(r0, a0) +
                        " Z\" fill=\"" + sector_colour(c) + "\" stroke=\"#ffffff\" stroke-width=\"0.5\"><title>sector " +
                        std::to_string(c.sector) + place_text(read, c.sector) + "</title></path>\n";
            }
        }
        // Steps past one row of disks, since all heads are drawn side by side at the same height.
        y_ += 2 * outer + 12;
    }

    // Colours by failure text. It is not cleared between reads or logs, which keeps a text's
    // colour the same through the document.
    std::map<std::string, std::string> text_colour_;
    std::string id_prefix_;
    bool short_ = false; // the read drawn is shorter than a second
    std::string out_;
    // The top of the next part to draw; it starts with a small margin and grows with each part.
    double y_ = 8;
    wall_time t0_, t1_{std::chrono::nanoseconds(1)};
};

} // namespace

// Picks the colour class of a failure share, for the strip, the heat map and the disk alike. No
// passes is a case of its own, not a share of zero.
std::string failure_colour(std::uint64_t failed, std::uint64_t passes)
{
    if (passes == 0)
        return no_pass_colour;
    // By whole counts, so that a share just under a bound is never rounded onto it.
    __extension__ typedef unsigned __int128 wide;
    // 128 bits hold a 64-bit count times 100 without overflow.
    wide f = failed, p = passes;
    // The first bound that holds wins: none, under 1 in 100, under 1 in 10, under half, under all,
    // all. 1 of 100 is not under 1 in 100 and gets class 2; 49 of 100 gets 3, 50 of 100 gets 4.
    // failure_classes needs these six entries in this order.
    std::size_t n = f == 0 ? 0 : f * 100 < p ? 1 : f * 10 < p ? 2 : f * 2 < p ? 3 : f < p ? 4 : 5;
    return failure_classes[n].colour;
}

std::string svg_picture(const std::vector<named_log> &logs)
{
    picture p(logs);
    std::string names;
    for (std::size_t n = 0; n < logs.size(); ++n) {
        const named_log &log = logs[n];
        names += (n ? ", " : "") + log.name;
        p.begin_log(logs.size() > 1 ? "log" + std::to_string(n + 1) + "-" : "");
        p.add_line("cf report of " + log.name);
        // Both numbers start again with each log, so with several logs it is the prefix that keeps
        // the ids of their reads apart.
        std::size_t number = 0, scans = 0;
        // The scans among the reads, in the order they started.
        const std::vector<scan_run> &scan_runs = log.contents->scans;
        // Draws the scans whose line comes before the given one and remembers how far it got, so
        // no scan is drawn twice. Scans and reads must each be in the order of their lines.
        auto add_scans_before = [&](std::size_t line) {
            for (; scans < scan_runs.size() && scan_runs[scans].line < line; ++scans)
                p.add_scan(scan_runs[scans], scans + 1);
        };
        for (const finished_read &done : log.contents->reads) {
            add_scans_before(done.read.line);
            p.add_read(done, ++number);
        }
        // Draws the scans after the last read, or all of them in a log without reads.
        add_scans_before(std::numeric_limits<std::size_t>::max());
    }
    return p.finish("cf report of " + names);
}

// Wraps one log in a list of one, so its ids get no log prefix. The list holds a pointer to `log`,
// which is needed for the length of the call.
std::string svg_picture(const log_contents &log, const std::string &log_name) { return svg_picture({{&log, log_name}}); }

} // namespace linux_layer
