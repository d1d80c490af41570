/*
 * Builds the text block of one read from its counts: what was read, how many passes failed and
 * with which errors, the times and the retries, then the part on single sectors. The block is
 * composed with lines of any length in a local buffer, and add_summary then wraps it into the
 * caller's text.
 */
#include "reports/run_summary.h"

#include "reports/own_failures.h"
#include "reports/run_place.h"
#include "reports/sector_summary.h"
#include "src/error_texts.h"
#include "text/line_wrap.h"

namespace linux_layer {

namespace {

void add_share(report_text &text, std::uint64_t part, std::uint64_t whole)
{
    // The share is counted in tenths of a percent: 312 of 5,210 gives 60, written as 6.0%.
    std::uint64_t tenths = rounded_share(part, whole, 1000);
    if (tenths == 0 && part > 0)
        text.add("<0.1%"); // one failure in ten thousand passes is not none
    else
        text.decimal(tenths, 1).add('%');
}

// To tenths of a ms, rounded.
void add_ms(report_text &text, std::chrono::nanoseconds time)
{
    using namespace std::chrono;
    // Half a unit is added before the truncating division: 1,260 us becomes 1,310 / 100 = 13,
    // written as 1.3 ms.
    text.decimal(static_cast<std::uint64_t>((time + 50us) / 100us), 1).add(" ms");
}

void add_unwrapped_summary(report_text &text, const read_counts &c, long zone_offset_s)
{
    text.add(static_cast<char>('A' + c.drive_index)).add(": ");
    add_run_sectors(text, c.first_sector, c.count);
    char place_buffer[64];
    // The place goes into a buffer of its own, so that the parentheses are added only once
    // add_run_place has succeeded.
    report_text where(place_buffer, sizeof place_buffer);
    if (c.count > 0 && add_run_place(where, c.shape, c.first_sector, c.count))
        text.add(" (").add(where.data()).add(')');
    std::chrono::nanoseconds elapsed = c.span();
    text.add(": ").grouped(c.passes).add(c.passes == 1 ? " pass in " : " passes in ").span(elapsed);
    if (c.failed == 0) {
        text.add(", none failed");
    } else {
        text.add(", ").grouped(c.failed).add(" failed (");
        add_share(text, c.failed, c.passes);
        text.add("):");
        // The texts by how often they came, most often first; after the 256
        // DOS codes, cf's own failures, named as cf's.
        constexpr int entries = 256 + own_errno_kinds;
        // Entries 0 to 255 index by_code and those from 256 index own_failed, so entry 258 is
        // own_failed[2].
        auto passes_of = [&c](int entry) { return entry < 256 ? c.by_code[entry] : c.own_failed[entry - 256]; };
        bool listed[entries] = {};
        const char *separator = " ";
        // Each turn lists the largest count not listed yet, until none above zero is left. The
        // strict comparison keeps the lower entry on a tie.
        for (;;) {
            int most = -1;
            for (int entry = 0; entry < entries; ++entry)
                if (!listed[entry] && passes_of(entry) > 0 && (most < 0 || passes_of(entry) > passes_of(most)))
                    most = entry;
            if (most < 0)
                break;
            listed[most] = true;
            text.add(separator);
            if (most >= 256)
                add_own_failure(text, own_errnos[most - 256]);
            else
                text.add(error_text(static_cast<std::uint16_t>(most)));
            if (most >= dos::known_codes && most < 256)
                text.add(" (code ").number(static_cast<unsigned>(most)).add(')');
            text.add(' ').grouped(passes_of(most));
            separator = ", ";
        }
    }
    text.add("; longest good run ").grouped(c.longest_good_run).add('\n');

    text.add("   ");
    // The rate comes scaled by 100 for its two decimals, and is left out when no time has elapsed.
    if (elapsed > elapsed.zero())
        text.decimal(c.passes_per_s(100), 2).add(" passes/s, ");
    text.add("a pass ");
    add_ms(text, c.mean_pass());
    text.add(" on average, ");
    add_ms(text, c.longest_pass);
    text.add(" at most");
    if (c.failed > 0) {
        // Both times are dereferenced on the strength of c.failed > 0 alone, so whatever counts a
        // failure must set them too.
        text.add("; failures from ").clock_time(c.realtime_of(*c.first_failure), zone_offset_s);
        text.add(" to ").clock_time(c.realtime_of(*c.last_failure), zone_offset_s);
    }
    if (c.tries_known) {
        text.add("; soft errors ").grouped(c.soft);
        if (c.soft > 0) {
            text.add(" (");
            add_share(text, c.soft, c.passes);
            text.add(", up to ").number(static_cast<std::uint64_t>(c.most_tries)).add(" tries)");
        }
    }
    if (c.device_timed)
        text.add("; slow passes ").grouped(c.slow);
    text.add('\n');
    add_sector_summary(text, c);
}

} // namespace

void add_summary(report_text &text, const read_counts &c, long zone_offset_s)
{
    // A line wider than a terminal would wrap inside a word, or a time.
    char lines[8192];
    report_text unwrapped(lines, sizeof lines);
    add_unwrapped_summary(unwrapped, c, zone_offset_s);
    add_wrapped(text, {unwrapped.data(), unwrapped.size()}, summary_width, continuation_indent);
}

} // namespace linux_layer
