/*
 * Turns a parsed scan map into one self-contained SVG string. map_picture picks one of two
 * drawings: disks and grids by track, or rows of equal blocks. Both first spread the map's extents
 * over cell_figures tallies, then draw the shapes from those tallies, and end with the same legend
 * and the same outer document. Positions are worked out relative to the first sector of the
 * scanned range, so a partial scan starts at the first index. No state is kept between calls.
 */
#include "review/map_picture.h"

#include "review/picture_colours.h"
#include "review/svg_parts.h"
#include "text/printable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace linux_layer {

namespace {

constexpr double margin = 20, pi = 3.14159265358979323846;
// These are doubles so that they go straight into the width sums; legend() casts legend_columns to
// int for its remainder and division.
constexpr double legend_row = 22, legend_column = 300, legend_columns = 3;

// What a track or a block holds, for its title and its colours.
struct cell_figures {
    verdict_counts verdicts;
    std::uint64_t failed_reads = 0, soft_reads = 0;
    rate_class worst = rate_class::none;
    bool any = false;

    // An extent's counts hold for each of its sectors, so they are multiplied by n: 3 sectors that
    // each failed on 2 passes add 6 failed reads.
    void add(const scan_extent &e, std::uint64_t n)
    {
        verdicts[verdict_of(e)] += n;
        failed_reads += n * e.failed;
        soft_reads += n * e.soft;
        rate_class c = rate_class_of(e);
        // This leans on rate_class being declared from best to worst: of soft and under_1 the
        // larger, under_1, stays.
        worst = any ? std::max(worst, c) : c;
        any = true;
    }
};

// Verdicts without sectors are left out, while the failed and soft reads are stated even when they
// are 0.
std::string figures_text(const cell_figures &f)
{
    std::string text;
    for (int v = 0; v < map_verdicts; ++v)
        if (std::uint64_t n = f.verdicts.sectors[v]) {
            text += text.empty() ? "" : ", ";
            text += std::to_string(n) + " " + verdict_name(static_cast<map_verdict>(v));
        }
    return text + "; " + std::to_string(f.failed_reads) + " failed reads, " + std::to_string(f.soft_reads) + " soft reads";
}

// Here `last` is the last sector itself, not one past it.
std::string sectors_text(std::uint64_t first, std::uint64_t last)
{
    return first == last ? "sector " + std::to_string(first) : "sectors " + std::to_string(first) + "-" + std::to_string(last);
}

// The nine entries fill three columns row by row: entry 4 lands in column 1 of row 1, at x = 20 +
// 300 and y = top + 24 + 22.
std::string legend(double top)
{
    std::string out = svg_text(margin, top + 14,
                              "Colour of a sector by its failure rate over the passes that reached it "
                              "(a cell of several sectors: its worst one):");
    // In the order a person reads the scale: good to bad, then the colours of their own.
    constexpr rate_class order[] = {rate_class::none,     rate_class::under_1,      rate_class::under_10,
                                    rate_class::under_50, rate_class::half_or_more, rate_class::every_pass,
                                    rate_class::soft,     rate_class::tries_unknown, rate_class::unread};
    // The loop reads `order` up to rate_classes, so a class added to the enum needs a place in
    // `order` as well.
    for (int i = 0; i < rate_classes; ++i) {
        double x = margin + (i % static_cast<int>(legend_columns)) * legend_column;
        double y = top + 24 + (i / static_cast<int>(legend_columns)) * legend_row;
        out += svg_rect(x, y, 16, 16, rate_colour(order[i]));
        out += svg_text(x + 22, y + 13, rate_legend(order[i]));
    }
    return out;
}

// Room for three rows, which is what nine classes in three columns take: 24 + 66 + 10 = 100. A
// tenth class would need a fourth row here.
constexpr double legend_height = 24 + 3 * legend_row + 10;

// The title is escaped here, but the body goes in as it stands and so must already be finished
// markup. The white rectangle comes before the body because SVG paints in document order.
std::string document(double width, double height, const std::string &title, const std::string &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svg_number(width) + "\" height=\"" + svg_number(height) +
           "\" viewBox=\"0 0 " + svg_number(width) + " " + svg_number(height) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n<title>" + svg_escaped(title) + "</title>\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n" + body + "</svg>\n";
}

// Needs a range of at least one sector, since its last sector is first + count - 1.
std::string heading(const scan_map &map, const std::string &map_name)
{
    std::string passes = std::to_string(map.done) + (map.done == 1 ? " pass" : " passes") + " done";
    if (map.passes)
        passes += " of " + std::to_string(*map.passes);
    return svg_text(margin, 24, "Scan map " + map_name, " font-size=\"16\" font-weight=\"bold\"") +
           svg_text(margin, 42, sectors_text(map.first, map.first + map.count - 1) + " of " +
                                   std::to_string(map.medium.sectors) + ", " + passes);
}

// The disk per head and its grid, each sector a figure of its own.
std::string tracked_picture(const scan_map &map, const std::string &map_name)
{
    const geometry &g = map.medium.shape;
    // Widened to 64 bits before any product is taken; `end` is one past the last sector of the
    // range.
    const std::uint64_t track = g.sectors, heads = g.heads, end = map.first + map.count;
    // Sectors run through a track, then the heads, then the cylinders. With 18 sectors a track and
    // 2 heads, sector 100 is on track 5 and so in cylinder 2.
    const std::uint64_t low_cylinder = map.first / track / heads, high_cylinder = (end - 1) / track / heads;
    const std::uint64_t cylinders = high_cylinder - low_cylinder + 1;
    // Rings get thinner as cylinders are added, within limits: 10 cylinders would give 24 and are
    // held to 10, 40 give 6, and 80 or more stay at 3, so that from there on the disk grows
    // instead.
    const double ring = std::clamp(240.0 / static_cast<double>(cylinders), 3.0, 10.0), hole = 30;
    const double radius = hole + ring * static_cast<double>(cylinders);
    const double cell_w = std::clamp(640.0 / static_cast<double>(cylinders), 4.0, 16.0);
    const double cell_h = std::clamp(260.0 / static_cast<double>(track), 4.0, 16.0);
    const double grid_x = margin + 2 * radius + 60;
    // The taller of the disk and the grid sets the row's height; the 30 leaves room for the ruler
    // of cylinder numbers below the grid.
    const double content = std::max(2 * radius, cell_h * static_cast<double>(track) + 30);
    const double row_height = 24 + content + 20;
    // Never narrower than the legend, which needs 40 + 900 = 940.
    const double width = std::max(grid_x + cell_w * static_cast<double>(cylinders) + margin, margin * 2 + legend_column * legend_columns);
    const double top = 60;

    // Each sector's class, and each track's figures, in the order of the sectors.
    std::vector<rate_class> classes(map.count);
    // One entry per head of each cylinder touched, even if the range begins or ends inside a
    // cylinder.
    std::vector<cell_figures> tracks(cylinders * heads);
    for (const scan_extent &e : map.extents)
        for (std::uint64_t s = e.first; s < e.first + e.count; ++s) {
            // Both indexes count from the start of the range, so the extents must lie within it.
            // The track index counts from head 0 of the lowest cylinder: sector 100 of the example
            // above is on track 5, and 5 - 2 * 2 gives entry 1.
            classes[s - map.first] = rate_class_of(e);
            tracks[s / track - low_cylinder * heads].add(e, 1);
        }

    std::string body = heading(map, map_name);
    for (std::uint64_t h = 0; h < heads; ++h) {
        double row_top = top + static_cast<double>(h) * row_height;
        double cx = margin + radius, cy = row_top + 24 + radius;
        body += svg_text(margin, row_top + 14, "Head " + std::to_string(h) + ": cylinder " + std::to_string(low_cylinder) +
                                                  " outside, the sectors clockwise from the top",
                        " font-weight=\"bold\"");
        body += svg_text(grid_x, row_top + 14, "cylinders across, sectors down");
        double grid_y = row_top + 24;
        // Above 20 sectors a track only each fifth one is labelled, so that the numbers do not
        // overlap. The label is s + 1, as sectors within a track are numbered from 1.
        for (std::uint64_t s = 0; s < track; s += (track > 20 ? 5 : 1))
            body += svg_text(grid_x - 4, grid_y + cell_h * (static_cast<double>(s) + 0.5) + 4, std::to_string(s + 1),
                            " text-anchor=\"end\" font-size=\"9\"");
        for (std::uint64_t c = low_cylinder; c <= high_cylinder; ++c) {
            // The same index as the tally above used, cylinder by cylinder and head within it; the
            // two must change together.
            std::uint64_t t = (c - low_cylinder) * heads + h;
            // These bound the whole track. The range may cover only part of it, so tracks wholly
            // outside are skipped here and single sectors outside in the loop below.
            std::uint64_t first = (c * heads + h) * track, last = first + track - 1;
            if (last < map.first || first >= end)
                continue;
            std::string name = "C" + std::to_string(c) + " H" + std::to_string(h);
            std::string id = "c" + std::to_string(c) + "h" + std::to_string(h);
            std::string title = "<title>" + svg_escaped(name + ", " + sectors_text(first, last) + ": " + figures_text(tracks[t])) + "</title>\n";
            double column = static_cast<double>(c - low_cylinder);
            // The middle of the ring's stroke. The lowest cylinder gets the largest radius, and
            // each further one moves inwards by one ring.
            double r = radius - ring * (column + 0.5);
            std::string arcs, cells;
            for (std::uint64_t s = 0; s < track; ++s) {
                std::uint64_t sector = first + s;
                if (sector < map.first || sector >= end)
                    continue;
                const char *colour = rate_colour(classes[sector - map.first]);
                // A lone sector fills its whole ring, which a circle draws directly; as an arc its
                // two ends would all but meet.
                if (track == 1) {
                    arcs += "<circle cx=\"" + svg_number(cx) + "\" cy=\"" + svg_number(cy) + "\" r=\"" + svg_number(r) +
                            "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + svg_number(ring - 0.5) + "\"/>\n";
                } else {
                    // The gap at each end is at most a tenth of the sector's angle, so that narrow
                    // sectors stay visible: 18 sectors give steps of about 0.349 and the full
                    // 0.02, 63 give about 0.01.
                    double step = 2 * pi / static_cast<double>(track), gap = std::min(0.02, step * 0.1);
                    double a0 = step * static_cast<double>(s) + gap, a1 = step * static_cast<double>(s + 1) - gap;
                    // Angle 0 is at the top and grows clockwise, hence sine for x and minus cosine
                    // for y, which points down in SVG. With two or more sectors an arc stays under
                    // half a turn, so the large-arc flag comes out 0; the 1 after it is the
                    // clockwise sweep.
                    arcs += "<path d=\"M" + svg_number(cx + r * std::sin(a0)) + " " + svg_number(cy - r * std::cos(a0)) + "A" +
                            svg_number(r) + " " + svg_number(r) + " 0 " + (a1 - a0 > pi ? "1" : "0") + " 1 " +
                            svg_number(cx + r * std::sin(a1)) + " " + svg_number(cy - r * std::cos(a1)) +
                            "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + svg_number(ring - 0.5) + "\"/>\n";
                }
                cells += svg_rect(grid_x + cell_w * column, grid_y + cell_h * static_cast<double>(s), cell_w - 1, cell_h - 1, colour);
            }
            // The prefix keeps the ids unique, as the same track's cells in the grid use the bare
            // id.
            body += "<g id=\"ring-" + id + "\" class=\"ring\">" + title + arcs + "</g>\n";
            body += "<g id=\"" + id + "\" class=\"track\">" + title + cells + "</g>\n";
        }
        double ruler_y = grid_y + cell_h * static_cast<double>(track) + 14;
        for (std::uint64_t c = low_cylinder; c <= high_cylinder; ++c)
            if (c % 10 == 0)
                body += svg_text(grid_x + cell_w * static_cast<double>(c - low_cylinder), ruler_y, std::to_string(c),
                                " font-size=\"9\"");
    }
    double legend_top = top + static_cast<double>(heads) * row_height;
    body += legend(legend_top);
    return document(width, legend_top + legend_height, "cf scan map " + map_name, body);
}

// Rows of cells, each an equal range of sectors, as a mapfile viewer draws a medium without tracks.
std::string block_picture(const scan_map &map, const std::string &map_name)
{
    // Rounded up without adding first: a range can reach 2^64 - 1 sectors.
    const std::uint64_t per_cell = map.count / most_blocks + (map.count % most_blocks != 0);
    const std::uint64_t cells = map.count / per_cell + (map.count % per_cell != 0);
    // The end of cell k within [0, to), which k * per_cell lies below.
    auto cell_end = [per_cell](std::uint64_t k, std::uint64_t to) {
        // Compares the distance left instead of adding first, so nothing can overflow. With 3 a
        // cell and `to` at 5000, cell 0 ends at 3 and cell 1666, starting at 4998, ends at 5000.
        return to - k * per_cell <= per_cell ? to : k * per_cell + per_cell;
    };
    const std::uint64_t rows = (cells + block_columns - 1) / block_columns;
    const double pitch = 13, left = 130, top = 84;
    std::vector<cell_figures> figures(cells);
    for (const scan_extent &e : map.extents) {
        std::uint64_t from = e.first - map.first, to = from + e.count; // within the range
        // The test against `cells` must come first: for the largest range cells * per_cell wraps
        // to 0, and the second test alone would let the loop run on.
        for (std::uint64_t k = from / per_cell; k < cells && k * per_cell < to; ++k) {
            // The overlap of the extent with cell k. With 3 a cell, an extent from 4 up to 10
            // gives 2 sectors to cell 1, 3 to cell 2 and 1 to cell 3.
            std::uint64_t n = cell_end(k, to) - std::max(from, k * per_cell);
            figures[k].add(e, n);
        }
    }
    std::string body = heading(map, map_name);
    body += svg_text(margin, 62, "Each cell " + std::string(per_cell == 1 ? "one sector" : std::to_string(per_cell) + " sectors") +
                                    ", " + std::to_string(block_columns) + " cells a row, in the order of the sectors");
    // Each row is labelled with the number of its first sector on the medium, not within the
    // range.
    for (std::uint64_t row = 0; row < rows; ++row)
        body += svg_text(left - 6, top + pitch * static_cast<double>(row) + 10,
                        std::to_string(map.first + row * block_columns * per_cell), " text-anchor=\"end\" font-size=\"9\"");
    for (std::uint64_t k = 0; k < cells; ++k) {
        // The last cell may be short, so its end is cut at the range's count.
        std::uint64_t first = map.first + k * per_cell, last = map.first + cell_end(k, map.count) - 1;
        double x = left + pitch * static_cast<double>(k % block_columns), y = top + pitch * static_cast<double>(k / block_columns);
        body += "<rect id=\"cell" + std::to_string(k) + "\" class=\"block\" x=\"" + svg_number(x) + "\" y=\"" + svg_number(y) +
                "\" width=\"" + svg_number(pitch - 1) + "\" height=\"" + svg_number(pitch - 1) + "\" fill=\"" +
                rate_colour(figures[k].worst) + "\"><title>" +
                svg_escaped(sectors_text(first, last) + ": " + figures_text(figures[k])) + "</title></rect>\n";
    }
    double legend_top = top + pitch * static_cast<double>(rows) + 16;
    body += legend(legend_top);
    // With 64 columns the cells need 130 + 832 + 20 = 982, more than the legend's 940.
    double width = std::max(left + pitch * static_cast<double>(block_columns) + margin, margin * 2 + legend_column * legend_columns);
    return document(width, legend_top + legend_height, "cf scan map " + map_name, body);
}

} // namespace

const char *rate_colour(rate_class c)
{
    // The indexes follow the order of failure_classes, so reordering that table means changing
    // them here. There is no default case, which lets a compiler warn when a new class is not
    // handled.
    switch (c) {
    case rate_class::none: return failure_classes[0].colour;
    case rate_class::unread: return no_pass_colour;
    case rate_class::tries_unknown: return tries_unknown_colour;
    case rate_class::soft: return soft_colour;
    case rate_class::under_1: return failure_classes[1].colour;
    case rate_class::under_10: return failure_classes[2].colour;
    case rate_class::under_50: return failure_classes[3].colour;
    case rate_class::half_or_more: return failure_classes[4].colour;
    case rate_class::every_pass: return failure_classes[5].colour;
    }
    // Reached only by a value outside the enum.
    return "#000000";
}

const char *rate_legend(rate_class c)
{
    switch (c) {
    case rate_class::none: return "none: read at the first try";
    case rate_class::unread: return "not read";
    case rate_class::tries_unknown: return "read, tries unknown";
    case rate_class::soft: return "soft: read after retries";
    case rate_class::under_1: return "failed under 1 % of passes";
    case rate_class::under_10: return "failed under 10 %";
    case rate_class::under_50: return "failed under 50 %";
    case rate_class::half_or_more: return "failed 50 % and more";
    case rate_class::every_pass: return "failed every pass";
    }
    return "";
}

std::string map_picture(const scan_map &map, const std::string &map_name)
{
    const geometry &g = map.medium.shape;
    // map_has_tracks comes first, so that the divisions by the shape are reached only for a map
    // with tracks. The last test allows at most 256 cylinders: 0 to 255 differ by 255 and are
    // drawn as tracks, 0 to 256 go to the block map.
    bool drawn_by_tracks = map_has_tracks(map) && map.count <= most_drawn_track_sectors &&
                           (map.first + map.count - 1) / g.sectors / g.heads - map.first / g.sectors / g.heads < 256;
    return drawn_by_tracks ? tracked_picture(map, map_name) : block_picture(map, map_name);
}

} // namespace linux_layer
