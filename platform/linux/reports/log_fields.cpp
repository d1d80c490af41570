#include "reports/log_fields.h"

namespace linux_layer {

void add_first_failed_sector(report_text &text, std::int32_t sector)
{
    text.add(",\"first_failed_sector\":");
    if (sector >= 0)
        text.number(static_cast<std::uint64_t>(sector));
    else
        text.add("null");
}

void add_running_totals(report_text &text, const read_counts &c)
{
    text.add(",\"passes\":").number(c.passes).add(",\"failed\":").number(c.failed).add(",\"soft\":");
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

void add_sector_list(report_text &text, const read_counts &c, long zone_offset_s)
{
    const sector_tally &tally = c.sectors;
    if (!tally.judging())
        return;
    text.add(",\"sectors\":[");
    const char *separator = "";
    for (std::uint16_t i = 0; i < tally.sectors(); ++i) {
        const sector_record &s = tally.at(i);
        if (!s.ever_weak())
            continue;
        text.add(separator).add("{\"sector\":").number(std::uint32_t{c.first_sector} + i);
        separator = ",";
        text.add(",\"passes\":").number(s.passes).add(",\"failed\":").number(s.failed);
        text.add(",\"soft\":").number(s.soft).add(",\"tries_unknown\":").number(s.tries_unknown);
        text.add(",\"codes\":{");
        const char *comma = "";
        for (int slot = 0; slot < sector_record::code_slots && s.code_passes[slot] > 0; ++slot) {
            text.add(comma).add('"').number(s.code[slot]).add("\":").number(s.code_passes[slot]);
            comma = ",";
        }
        if (s.other_codes > 0)
            text.add(comma).add("\"other\":").number(s.other_codes);
        text.add("},\"last_code\":");
        if (s.failed > 0)
            text.number(s.last_code);
        else
            text.add("null");
        text.add(",\"first_failure\":");
        add_time_or_null(text, c, s.first_failure, zone_offset_s);
        text.add(",\"last_failure\":");
        add_time_or_null(text, c, s.last_failure, zone_offset_s);
        text.add('}');
    }
    text.add(']');
}

} // namespace linux_layer
