/*
 * Adds the status line's sector fields from the read's tally, or nothing while no sector has been
 * judged.
 */
#include "reports/sector_status.h"

namespace linux_layer {

void add_sectors_read(report_text &text, const read_counts &c)
{
    const sector_tally &tally = c.sectors;
    if (tally.judging())
        text.add("  this pass ").number(tally.read_last_pass()).add(" of ").number(tally.sectors()).add(" sectors read");
}

void add_worst_sector(report_text &text, const read_counts &c)
{
    int worst = c.sectors.judging() ? c.sectors.worst() : -1;
    // The tally counts from the start of the run: index 5 of a run from sector 100 is sector 105.
    if (worst >= 0)
        text.add("  worst sector ").number(std::uint32_t{c.first_sector} + static_cast<std::uint32_t>(worst));
}

} // namespace linux_layer
