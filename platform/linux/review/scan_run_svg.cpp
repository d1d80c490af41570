/*
 * Draws one scan as an SVG group: two heading lines, a legend, then either a grid of tracks or a
 * map of equal blocks. scan_run_svg writes the headings and lets drawn_as_grid choose between
 * add_grid and add_block_map. Both painters ask sector_looks for the worst look of each cell, and
 * colour_of and name_of turn that look into a fill and a word. The section's height is the shared
 * cursor: a painter starts at the height it finds and leaves it at its own bottom edge.
 * Coordinates count from the top of the section, and the group's translate moves them down the
 * page.
 */
#include "review/scan_run_svg.h"

#include "review/log_time.h"
#include "review/picture_colours.h"
#include "review/scan_run_report.h"
#include "review/svg_parts.h"
#include "text/printable.h"

#include <algorithm>
#include <cstdio>

namespace linux_layer {

namespace {

// Beyond these a grid has cells too small to see: a block map instead.
constexpr std::uint64_t most_grid_cells = 40000, most_grid_cylinders = 400;
// At most 64 * 16 = 1024 blocks are drawn, however long the range is.
constexpr std::uint64_t block_columns = 64, most_block_rows = 16;
constexpr double grid_cell_height = 6, block_cell_height = 12;

// The values index the counts array in add_grid, so they must stay 0 to 4 without gaps. Their
// order is not their severity, which rank() gives.
enum class sector_look { good, soft, failed_some, failed_every, unread };

const char *colour_of(sector_look look)
{
    switch (look) {
    case sector_look::good: return no_failure_colour;
    case sector_look::soft: return soft_colour;
    case sector_look::failed_some: return failure_classes[3].colour; // the log names no rate: a middling one
    case sector_look::failed_every: return every_pass_colour;
    case sector_look::unread: return no_pass_colour;
    }
    // Reached just for a value outside the enum, as each look returns from the switch.
    return no_pass_colour;
}

// The same words label the legend and the titles of the cells, so a change here shows in both.
const char *name_of(sector_look look)
{
    switch (look) {
    case sector_look::good: return "read";
    case sector_look::soft: return "soft";
    case sector_look::failed_some: return "failed on some passes";
    case sector_look::failed_every: return "failed on every pass";
    case sector_look::unread: return "not read yet";
    }
    return "";
}

// What the log tells of the sectors: the stop's failing runs (or, cut
// short, the sectors the outcome lines named failed) and the named soft ones.
class sector_looks {
public:
    explicit sector_looks(const scan_run &scan) : scan_(scan) {}

    // The worst look of [first, first + count).
    sector_look worst(std::uint64_t first, std::uint64_t count) const
    {
        // The first sector alone decides between unread and good. With no pass done and
        // latest.next at 100, the block 64-127 starts as good and the block 128-191 as unread.
        // Failing and soft sectors can then raise either.
        sector_look look = unread_from(first) ? sector_look::unread : sector_look::good;
        // Keeps the worse of the old and new look, so the order in which the sources below are
        // consulted does not matter.
        auto better = [&](sector_look l) { look = rank(l) > rank(look) ? l : look; };
        const std::vector<scan_failing_run> &runs = scan_.failing;
        // Finds the first run that starts after `first`, which needs the runs sorted by their
        // first sector. With runs at 10 and 50 and `first` at 40 it lands on 50.
        auto it = std::upper_bound(runs.begin(), runs.end(), first,
                                   [](std::uint64_t s, const scan_failing_run &r) { return s < r.first; });
        // The run before may start ahead of the range and still reach into it, as one from 10 with
        // 35 sectors reaches 44. The overlap test in the loop drops it if it ends too early.
        if (it != runs.begin())
            --it;
        // One call of passes_reaching, for the run's first sector, judges the whole run: its
        // failures are held against the passes that got there.
        for (; it != runs.end() && it->first < first + count; ++it)
            if (it->first + it->count > first)
                better(it->failed >= passes_reaching(scan_, it->first) ? sector_look::failed_every
                                                                       : sector_look::failed_some);
        if (!scan_.stopped)
            for (auto f = scan_.named_failed.lower_bound(first); f != scan_.named_failed.end() && f->first < first + count; ++f)
                better(f->second >= passes_reaching(scan_, f->first) ? sector_look::failed_every : sector_look::failed_some);
        // One soft sector in the range is enough, so the nearest at or after `first` settles it.
        auto s = scan_.named_soft.lower_bound(first);
        if (s != scan_.named_soft.end() && s->first < first + count)
            better(sector_look::soft);
        return look;
    }

private:
    // Severity, with unread lowest: one sector known to be read, soft or failed outweighs the rest
    // of a block not reached yet.
    static int rank(sector_look l)
    {
        switch (l) {
        case sector_look::unread: return 0;
        case sector_look::good: return 1;
        case sector_look::soft: return 2;
        case sector_look::failed_some: return 3;
        case sector_look::failed_every: return 4;
        }
        return 0;
    }

    // Not reached by the first pass yet.
    bool unread_from(std::uint64_t sector) const { return scan_.latest.done == 0 && sector >= scan_.latest.next; }

    // A reference, so the scan must outlive this object. Both painters hold theirs as a local
    // while they draw.
    const scan_run &scan_;
};

// `y` is the baseline of the words, so the squares start 9 above it.
std::string legend(double x, double y)
{
    std::string out;
    for (sector_look l : {sector_look::good, sector_look::soft, sector_look::failed_some, sector_look::failed_every,
                          sector_look::unread}) {
        out += svg_rect(x, y - 9, 10, 10, colour_of(l));
        out += svg_text(x + 14, y, name_of(l));
        // The next entry starts after an estimated text width: 28 for the square and gaps, and 6.5
        // a letter, so "read" takes 54.
        x += 28 + 6.5 * static_cast<double>(std::string(name_of(l)).size());
    }
    return out;
}

// A grid needs a known shape, few enough cylinders and cells, and a range of whole tracks. 80
// cylinders of 2 heads and 18 sectors make 2880 cells and pass.
bool drawn_as_grid(const scan_run &scan)
{
    const geometry &g = scan.shape;
    if (!g.known() || g.cylinders > most_grid_cylinders)
        return false;
    // Held in 64 bits, as is the product below. The shape was tested first because this number is
    // a divisor; add_grid relies on the two remainders being zero.
    std::uint64_t per_track = g.sectors;
    return std::uint64_t{g.cylinders} * g.heads * per_track <= most_grid_cells && scan.first % per_track == 0 &&
           scan.count % per_track == 0;
}

// One grid a head: cylinders across, the track's sectors down.
void add_grid(svg_section &s, const scan_run &scan, const std::string &id_prefix, double left, double width)
{
    const geometry &g = scan.shape;
    sector_looks looks(scan);
    // The width is shared among all cylinders of the medium, not just those in the range, so a
    // cylinder stands at the same place under each head.
    double cell_w = width / g.cylinders;
    double y = s.height;
    // A half-open range of tracks. With 18 sectors a track, a scan of 72 sectors from 36 covers
    // tracks 2 to 5, and end_track is 6.
    std::uint64_t first_track = scan.first / g.sectors, end_track = (scan.first + scan.count) / g.sectors;
    for (std::uint32_t head = 0; head < g.heads; ++head) {
        s.elements += svg_text(left, y + 12, "head " + std::to_string(head) + ", cylinders 0-" +
                                                std::to_string(g.cylinders - 1) + " across, sectors 1-" +
                                                std::to_string(g.sectors) + " down");
        y += 18;
        for (std::uint64_t cylinder = 0; cylinder < g.cylinders; ++cylinder) {
            // Tracks are numbered through the heads of one cylinder before the next cylinder. With
            // 2 heads, cylinder 1 head 1 is track 3, whose first sector is 54 at 18 a track.
            std::uint64_t track = cylinder * g.heads + head;
            // A track outside the scan is skipped but keeps its column, as x comes from the
            // cylinder number.
            if (track < first_track || track >= end_track)
                continue;
            std::uint64_t track_first = track * g.sectors;
            std::uint64_t counts[5] = {};
            // The cells are gathered apart because the title goes before them in the group, and
            // its counts are known once the whole track has been looked at.
            std::string cells;
            double x = left + static_cast<double>(cylinder) * cell_w;
            for (std::uint32_t n = 0; n < g.sectors; ++n) {
                sector_look look = looks.worst(track_first + n, 1);
                ++counts[static_cast<int>(look)];
                cells += svg_rect(x, y + n * grid_cell_height, cell_w, grid_cell_height, colour_of(look));
            }
            std::string title = "C" + std::to_string(cylinder) + " H" + std::to_string(head) + ": sectors " +
                                std::to_string(track_first) + "-" + std::to_string(track_first + g.sectors - 1);
            // The title names the worst looks first and leaves out those with no sector.
            for (sector_look l : {sector_look::failed_every, sector_look::failed_some, sector_look::soft,
                                  sector_look::good, sector_look::unread})
                if (counts[static_cast<int>(l)])
                    title += ", " + std::to_string(counts[static_cast<int>(l)]) + " " + name_of(l);
            s.elements += "<g id=\"" + id_prefix + "c" + std::to_string(cylinder) + "h" + std::to_string(head) +
                          "\"><title>" + svg_escaped(title) + "</title>\n" + cells + "</g>\n";
        }
        y += g.sectors * grid_cell_height + 10;
    }
    s.height = y;
}

// Rows of cells, each an equal part of the range.
void add_block_map(svg_section &s, const scan_run &scan, const std::string &id_prefix, double left, double width)
{
    sector_looks looks(scan);
    // Three steps size the blocks: a first count of cells, the sectors a cell rounded up, then the
    // cells really needed. 3000 sectors give 1024, then 3 a cell, then 1000 cells. The scan needs
    // at least one sector, since the cell count is a divisor.
    std::uint64_t cells = std::min(scan.count, block_columns * most_block_rows);
    std::uint64_t per_cell = (scan.count + cells - 1) / cells;
    cells = (scan.count + per_cell - 1) / per_cell;
    double cell_w = width / block_columns;
    s.elements += svg_text(left, s.height + 12, std::to_string(per_cell) + (per_cell == 1 ? " sector" : " sectors") +
                                                   " a cell, " + std::to_string(block_columns) + " cells a row");
    double y = s.height + 18;
    for (std::uint64_t cell = 0; cell < cells; ++cell) {
        // The last block may be shorter: 3001 sectors at 3 a cell leave one sector for block 1000.
        std::uint64_t first = scan.first + cell * per_cell, count = std::min(per_cell, scan.first + scan.count - first);
        sector_look look = looks.worst(first, count);
        double x = left + static_cast<double>(cell % block_columns) * cell_w;
        double row_y = y + static_cast<double>(cell / block_columns) * block_cell_height;
        std::string title = "sectors " + std::to_string(first) + "-" + std::to_string(first + count - 1) + ": worst " +
                            name_of(look);
        // Each rectangle is 1 smaller than its place both ways, which leaves a gap between
        // neighbours.
        s.elements += "<g id=\"" + id_prefix + "block" + std::to_string(cell) + "\"><title>" + svg_escaped(title) +
                      "</title>" + svg_rect(x, row_y, cell_w - 1, block_cell_height - 1, colour_of(look)) + "</g>\n";
    }
    // Rows are rounded up, so that a part-filled last row counts: 1000 cells take 16 rows of 12.
    s.height = y + static_cast<double>((cells + block_columns - 1) / block_columns) * block_cell_height + 10;
}

} // namespace

// `top` goes into the translate alone. The height returned does not include it, so the caller adds
// that height to its own position.
svg_section scan_run_svg(const scan_run &scan, std::size_t number_of_scan, double top, double left, double width)
{
    svg_section s;
    std::string id_prefix = number_of_scan == 1 ? "" : "scan" + std::to_string(number_of_scan) + "-";
    const scan_sector_totals &t = scan.latest.totals;
    s.elements += "<g id=\"scan" + std::to_string(number_of_scan) + "\" transform=\"translate(0 " + svg_number(top) + ")\">\n";
    s.elements += svg_text(left, 22,
                          "Scan " + std::to_string(number_of_scan) + ": " + std::string(1, scan.drive) + ": sectors " +
                              std::to_string(scan.first) + "-" + std::to_string(scan.first + scan.count - 1) + ", " +
                              std::to_string(scan.latest.done) + " passes done",
                          " font-size=\"16\" font-weight=\"bold\"");
    s.elements += svg_text(left, 42,
                          date_text(scan.start, scan.zone_offset_s) + " " + clock_text(scan.start, scan.zone_offset_s) +
                              ": " + std::to_string(t.read) + " read, " + std::to_string(t.soft) + " soft, " +
                              std::to_string(t.failed) + " failed, " + std::to_string(t.unread) + " not read yet" +
                              (scan.stopped ? "" : " (the log ends before the scan's stop)") +
                              (scan.failing.size() < scan.failing_runs ? "; the stop names the worst " +
                                                                             std::to_string(scan.failing.size()) + " of " +
                                                                             std::to_string(scan.failing_runs) + " failing runs"
                                                                       : ""));
    s.elements += legend(left, 62);
    // The painters start from here, below the legend's baseline at 62, so it must be set before
    // either is called.
    s.height = 72;
    if (drawn_as_grid(scan))
        add_grid(s, scan, id_prefix, left, width);
    else
        add_block_map(s, scan, id_prefix, left, width);
    // Closes the group opened with the translate; the painters' elements must come before it to be
    // moved with it.
    s.elements += "</g>\n";
    return s;
}

} // namespace linux_layer
