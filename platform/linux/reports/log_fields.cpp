/*
 * Appends JSON fragments to a line that the caller opens and closes. The field writers go through
 * next_key, whose comma comes first, so the line must already hold a field before them.
 * add_time_or_null writes a bare value instead, and its key must go out first. The tally numbers
 * sectors from 0 within the read, and first_sector is added to give the number on the disk.
 */
#include "reports/log_fields.h"

#include "reports/log_format.h"

namespace linux_layer {

namespace key = log_format::key;

report_text &quoted_key(report_text &text, const char *name) { return text.add('"').add(name).add("\":"); }

report_text &next_key(report_text &text, const char *name) { return quoted_key(text.add(','), name); }

void add_first_failed_sector(report_text &text, std::int32_t sector)
{
    next_key(text, key::first_failed_sector);
    if (sector >= 0)
        text.number(static_cast<std::uint64_t>(sector));
    else
        text.add("null");
}

void add_running_totals(report_text &text, const read_counts &c)
{
    next_key(text, key::passes).number(c.passes);
    next_key(text, key::failed).number(c.failed);
    next_key(text, key::soft);
    if (c.tries_known)
        text.number(c.soft);
    else
        text.add("null");
}

void add_time_or_null(report_text &text, const read_counts &c, std::optional<monotonic_time> monotonic, long zone_offset_s)
{
    if (!monotonic)
        text.add("null");
    else
        text.add('"').time_stamp(c.realtime_of(*monotonic), zone_offset_s).add('"');
}

void add_sector_list(report_text &text, const read_counts &c, sector_list kind, long zone_offset_s)
{
    const sector_tally &tally = c.sectors;
    if (!tally.judging())
        return;
    next_key(text, key::sectors).add('[');
    // Set only once an object has gone out: sectors that were never weak are skipped, so the index
    // cannot tell whether a comma is due.
    const char *separator = "";
    for (std::uint16_t i = 0; i < tally.sectors(); ++i) {
        const sector_record &s = tally.at(i);
        if (!s.ever_weak())
            continue;
        quoted_key(text.add(separator).add('{'), key::sector).number(std::uint32_t{c.first_sector} + i);
        separator = ",";
        next_key(text, key::passes).number(s.passes);
        next_key(text, key::failed).number(s.failed);
        next_key(text, key::soft).number(s.soft);
        if (kind == sector_list::whole)
            next_key(text, key::tries_unknown).number(s.tries_unknown);
        next_key(text, key::codes).add('{');
        const char *comma = "";
        // The first slot without passes ends the list, so the slots in use must lie at the front.
        for (int slot = 0; slot < sector_record::code_slots && s.code_passes[slot] > 0; ++slot) {
            text.add(comma).add('"').number(s.code[slot]).add("\":").number(s.code_passes[slot]);
            comma = ",";
        }
        // The comma is still empty here when no slot was written.
        if (s.other_codes > 0)
            quoted_key(text.add(comma), key::other_codes).number(s.other_codes);
        text.add('}');
        if (kind == sector_list::whole) {
            next_key(text, key::last_code);
            if (s.failed > 0)
                text.number(s.last_code);
            else
                text.add("null");
            next_key(text, key::first_failure);
            add_time_or_null(text, c, s.first_failure, zone_offset_s);
            next_key(text, key::last_failure);
            add_time_or_null(text, c, s.last_failure, zone_offset_s);
        }
        text.add('}');
    }
    text.add(']');
}

void add_judged_counts(report_text &text, const read_counts &c)
{
    const sector_tally &tally = c.sectors;
    next_key(text, key::soft_sector_passes);
    if (!tally.judging()) {
        text.add("null");
        return;
    }
    text.number(tally.soft_passes());
    next_key(text, key::judged).add('[');
    std::uint16_t from = 0;
    // Runs one past the last sector so that the final run is closed too; the bound is tested
    // before at(i) is reached. With first sector 10 and passes 5, 5, 3 this gives
    // [10,11,5],[12,12,3].
    for (std::uint16_t i = 1; i <= tally.sectors(); ++i) {
        if (i < tally.sectors() && tally.at(i).passes == tally.at(from).passes)
            continue;
        // Only the first run starts at 0, so a nonzero start also means a comma is due.
        text.add(from ? "," : "").add('[').number(std::uint32_t{c.first_sector} + from);
        text.add(',').number(std::uint32_t{c.first_sector} + i - 1).add(',').number(tally.at(from).passes).add(']');
        from = i;
    }
    text.add(']');
}

} // namespace linux_layer
