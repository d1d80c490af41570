/*
 * Adds the weak sectors of a read, worst first and up to a limit, then a map with one character
 * per sector. The ranking comes from the tally, while map_mark picks each character from the
 * sector's record.
 */
#include "reports/sector_summary.h"

#include "reports/run_place.h"
#include "src/error_texts.h"

namespace linux_layer {

namespace {

void add_code_text(report_text &text, std::uint8_t code)
{
    text.add(error_text(code));
    if (code >= dos::known_codes)
        text.add(" (code ").number(code).add(')');
}

void add_weak_line(report_text &text, const read_counts &c, std::uint16_t index)
{
    // `index` counts from the start of the run: with first_sector 100, index 5 is sector 105. The
    // sum is made in 32 bits so that it cannot wrap at 65,536.
    const sector_record &s = c.sectors.at(index);
    std::uint32_t sector = std::uint32_t{c.first_sector} + index;
    text.add("   sector ").number(sector);
    if (std::optional<place> where = place_of(c.shape, sector)) {
        text.add(" (");
        add_place(text, *where);
        text.add(')');
    }
    text.add(": ");
    if (s.failed > 0) {
        text.add("failed ").grouped(s.failed).add(" of ").grouped(s.passes).add(s.passes == 1 ? " pass, " : " passes, ");
        add_code_text(text, s.commonest_code());
        if (s.soft > 0)
            text.add("; soft ").grouped(s.soft);
    } else {
        text.add("soft ").grouped(s.soft).add(" of ").grouped(s.passes).add(s.passes == 1 ? " pass" : " passes");
    }
    text.add('\n');
}

} // namespace

char map_mark(const sector_record &s)
{
    // The order of the tests matters. Without this one first, a sector with no passes would have
    // failed == passes, 0 == 0, and be marked 'X'. After it, the worst state that applies wins.
    if (s.passes == 0)
        return '?';
    if (s.failed == s.passes)
        return 'X';
    if (s.failed > 0)
        return 'x';
    if (s.soft > 0)
        return 's';
    if (s.tries_unknown > 0)
        return '-';
    return '.';
}

void add_sector_summary(report_text &text, const read_counts &c)
{
    const sector_tally &tally = c.sectors;
    if (!tally.judging())
        return;
    std::uint16_t order[sector_verdicts::most];
    std::uint16_t weak = tally.weak_sectors(order);
    for (std::uint16_t i = 0; i < weak && i < weak_sectors_shown; ++i)
        add_weak_line(text, c, order[i]);
    if (weak > weak_sectors_shown)
        text.add("   and ").number(static_cast<unsigned>(weak - weak_sectors_shown)).add(" more\n");

    // The legend explains '?' only when the map will contain one.
    bool unjudged = false;
    for (std::uint16_t i = 0; i < tally.sectors(); ++i)
        unjudged |= tally.at(i).passes == 0;
    text.add("   map: . read at the first try, - read (tries unknown), s soft on some passes, "
             "x failed on some passes, X failed on every pass");
    if (unjudged)
        text.add(", ? never judged");
    text.add('\n');
    for (std::uint16_t i = 0; i < tally.sectors(); ++i) {
        if (i % map_columns == 0) {
            std::uint32_t sector = std::uint32_t{c.first_sector} + i;
            text.add("   ");
            // One space for each digit short of five: sector 105 is below 10000 and 1000, so it
            // gets two. Stopping at width 1 leaves sector 0 with four spaces and its digit.
            for (std::uint32_t width = 10000; width > 1 && sector < width; width /= 10)
                text.add(' '); // the sector numbers of the lines right-aligned, up to 65,634
            text.number(sector).add(' ');
        }
        text.add(map_mark(tally.at(i)));
        // The second test ends a last line that is not full; a full one still gets a single
        // newline.
        if (i % map_columns == map_columns - 1 || i + 1 == tally.sectors())
            text.add('\n');
    }
}

} // namespace linux_layer
