/*
 * Formats the text lines under the scan's map from a view that it only reads. put_figure_line()
 * picks a line by number and appends it to the caller's text, leaving clearing and drawing to the
 * caller. Parts the view does not know are left out or said to be unknown.
 */
#include "scan/scan_figures.h"

#include <cstdint>
#include <limits>

namespace linux_layer {

namespace {

constexpr double fastest_told = 1e15; // sectors a second; past it the figure is no speed

std::uint64_t rounded(double value)
{
    // Written as a negation so that NaN also gives 0. The cap below keeps infinity and huge values
    // out of the cast, which is undefined for a double that does not fit.
    if (!(value > 0))
        return 0;
    return static_cast<std::uint64_t>((value < fastest_told ? value : fastest_told) + 0.5);
}

void put_pass(report_text &text, const scan_view &view)
{
    text.add("pass ").number(view.pass);
    // A `passes` of 0 means no set number, and the total is then left out.
    if (view.passes > 0)
        text.add(" of ").number(view.passes);
    if (view.time_left_of_limit)
        text.add(", ").span(*view.time_left_of_limit).add(" left");
    text.add("    sector ").number(view.position);
    // place_of() is given 32 bits, and a larger position would wrap round to a wrong place, so
    // such a position is shown as a sector number alone.
    if (view.position <= std::numeric_limits<std::uint32_t>::max())
        if (std::optional<place> where = place_of(view.shape, static_cast<std::uint32_t>(view.position)))
            put_place(text.add("  "), *where, true);
}

void put_speed_and_times(report_text &text, const scan_view &view)
{
    text.number(rounded(view.sectors_per_second)).add(" sectors/s  ");
    text.number(rounded(view.sectors_per_second * dos::sector_bytes / 1024)).add(" KB/s");
    text.add("    elapsed ").span(view.elapsed);
    text.add("    left ");
    if (view.estimated_left)
        text.span(*view.estimated_left);
    else
        text.add("not yet known");
}

void put_counts(report_text &text, const scan_view &view)
{
    text.add("failed ").number(view.failed_sectors).add(view.failed_sectors == 1 ? " sector" : " sectors");
    text.add("    soft ").number(view.soft_sectors).add(view.soft_sectors == 1 ? " sector" : " sectors");
    if (view.worst_track)
        put_place(text.add("    worst track "), *view.worst_track, false);
}

} // namespace

void put_place(report_text &text, const place &where, bool with_sector)
{
    text.add('C').number(where.cylinder).add(" H").number(where.head);
    if (with_sector)
        text.add(" S").number(where.sector);
}

// A line number outside the five cases adds nothing.
void put_figure_line(report_text &text, const scan_view &view, int line)
{
    switch (line) {
    case 0:
        put_pass(text, view);
        break;
    case 1:
        put_speed_and_times(text, view);
        break;
    case 2:
        put_counts(text, view);
        break;
    case 3:
        // The line stays empty while the drive is ready, so the one below keeps its place on the
        // screen.
        if (view.not_ready)
            text.add("Drive not ready");
        break;
    case 4:
        text.add(". first try  - tries unknown  s soft  x failed  X always failed    a key stops");
        break;
    }
}

} // namespace linux_layer
