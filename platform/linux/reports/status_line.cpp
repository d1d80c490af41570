#include "reports/status_line.h"

#include "exits/exit_paths.h"
#include "platform/shared/dos_codes.h"
#include "reports/launched_read.h"
#include "reports/run_place.h"
#include "reports/sector_status.h"
#include "terminal/screen_output.h"
#include "terminal/terminal_modes.h"
#include "text/report_text.h"

#include <algorithm>
#include <iterator>
#include <unistd.h>

namespace linux_layer {

namespace {

constexpr std::chrono::nanoseconds redraw_interval = std::chrono::milliseconds(100); // ten times a second at most
constexpr std::chrono::nanoseconds bell_interval = std::chrono::milliseconds(100);
constexpr std::size_t status_columns = dos::console_columns - 1; // the last column could wrap on some terminals

// What the options turned on and when it may show next; no signal handler
// reads it (the title's restore at the way out needs none of it).
struct status_display {
    bool status_on = false;
    bool title_on = false;
    beep_on bell = beep_on::never;
    monotonic_time next_draw{};
    monotonic_time next_bell{};
    bool drawn = false;
} display;

constexpr char push_title[] = "\033[22;2t"; // xterm's title stack: the user's title comes back at the end
constexpr char pop_title[] = "\033[23;2t";

void put(const char *bytes, std::size_t length) { write_raw(bytes, length); }

void restore_title() { put(pop_title, sizeof pop_title - 1); }

void draw(const read_counts &counts, long zone_offset_s)
{
    char status[256];
    if (display.status_on) {
        report_text line(status, sizeof status);
        add_status_text(line, counts, zone_offset_s, status_columns, launched_read_time_limit());
        show_status_row(line.data());
        display.drawn = true;
    }
    if (display.title_on) {
        // A title has no columns to keep to: every field.
        report_text line(status, sizeof status);
        line.add("cf ");
        add_status_text(line, counts, zone_offset_s, static_cast<std::size_t>(-1), launched_read_time_limit());
        show_title(line.data());
    }
}

// The fields of the status text that may be left out, in the order they go
// (status_line.h): under --for the time left is the last to go, as what an
// unattended run is looked at for.
enum optional_field {
    failure_times,
    pass_times,
    pass_rate,
    run_place,
    time_gone,
    worst_sector,
    sectors_read,
    time_left,
    optional_fields
};

void add_fields(report_text &text, const read_counts &c, long zone_offset_s, std::chrono::nanoseconds time_limit,
                const bool (&shown)[optional_fields])
{
    text.add(static_cast<char>('A' + c.drive_index)).add(": ");
    add_run_sectors(text, c.first_sector, c.count);
    text.add("  passes ").grouped(c.passes);
    text.add("  failed ").grouped(c.failed).add(" (");
    text.decimal(rounded_share(c.failed, c.passes, 1000), 1).add("%)");
    if (c.tries_known)
        text.add("  soft ").grouped(c.soft);
    if (c.device_timed)
        text.add("  slow ").grouped(c.slow);
    if (time_limit > time_limit.zero()) {
        // As the limit measures it: from the start of the first pass.
        std::chrono::nanoseconds gone = std::clamp(c.end - c.start, time_limit.zero(), time_limit);
        if (shown[time_gone])
            text.add("  gone ").span(gone);
        if (shown[time_left])
            text.add("  left ").span(time_limit - gone);
    }
    if (shown[sectors_read])
        add_sectors_read(text, c);
    if (shown[worst_sector])
        add_worst_sector(text, c);
    if (shown[pass_rate] && c.span() > c.span().zero())
        text.add("  ").decimal(c.passes_per_s(100), 2).add(" passes/s");
    if (shown[pass_times]) {
        // Tenths of a ms, cut short: the line need not flicker in the last digit.
        constexpr std::chrono::microseconds tenth_ms(100);
        text.add("  ").decimal(static_cast<std::uint64_t>(c.mean_pass() / tenth_ms), 1).add(" ms a pass, ");
        text.decimal(static_cast<std::uint64_t>(c.longest_pass / tenth_ms), 1).add(" at most");
    }
    char place_buffer[64];
    report_text where(place_buffer, sizeof place_buffer);
    if (shown[run_place] && c.count > 0 && add_run_place(where, c.shape, c.first_sector, c.count))
        text.add("  ").add(where.data());
    if (shown[failure_times] && c.failed > 0) {
        text.add("  failures ").clock_time(c.realtime_of(*c.first_failure), zone_offset_s);
        text.add(" to ").clock_time(c.realtime_of(*c.last_failure), zone_offset_s);
    }
}

} // namespace

void start_status_display(const report_settings &settings)
{
    // Only where the program's screen is translated for an ANSI terminal.
    bool ansi_terminal = translating() && isatty(STDOUT_FILENO);
    display.status_on = ansi_terminal && settings.status_line;
    display.title_on = ansi_terminal && settings.title;
    display.bell = ansi_terminal ? settings.beep : beep_on::never;
    if (display.title_on) {
        put(push_title, sizeof push_title - 1);
        on_every_exit(restore_title, exit_phase::terminal);
    }
}

void show_counts(const read_counts &counts, monotonic_time now, long zone_offset_s)
{
    if ((!display.status_on && !display.title_on) || now < display.next_draw)
        return;
    display.next_draw = now + redraw_interval;
    draw(counts, zone_offset_s);
}

void ring_for(const pass_verdict &verdict, monotonic_time now)
{
    bool wanted = (display.bell == beep_on::failure && verdict.kind == pass_kind::failed) ||
                  (display.bell == beep_on::change && verdict.changed);
    if (!wanted || now < display.next_bell)
        return;
    display.next_bell = now + bell_interval;
    ring_bell();
}

void end_counts_display(const read_counts &counts, long zone_offset_s)
{
    display.next_draw = {};
    if (display.title_on)
        draw(counts, zone_offset_s);
    if (display.drawn) {
        show_status_row(nullptr);
        display.drawn = false;
    }
}

void show_scan_status(const char *text, bool forced, monotonic_time now)
{
    if ((!display.status_on && !display.title_on) || (!forced && now < display.next_draw))
        return;
    display.next_draw = now + redraw_interval;
    char line[256];
    if (display.status_on) {
        report_text row(line, sizeof line);
        for (std::size_t i = 0; text[i] && i < status_columns; ++i)
            row.add(text[i]);
        show_status_row(row.data());
        display.drawn = true;
    }
    if (display.title_on) {
        report_text title(line, sizeof line);
        title.add("cf ").add(text);
        show_title(title.data());
    }
}

void ring_for_scan_read(bool failed, bool changed, monotonic_time now)
{
    bool wanted = (display.bell == beep_on::failure && failed) || (display.bell == beep_on::change && changed);
    if (!wanted || now < display.next_bell)
        return;
    display.next_bell = now + bell_interval;
    ring_bell();
}

void end_scan_status(const char *text)
{
    if (display.title_on)
        show_scan_status(text, true, monotonic_clock::now());
    if (display.drawn) {
        show_status_row(nullptr);
        display.drawn = false;
    }
}

void add_status_text(report_text &text, const read_counts &c, long zone_offset_s, std::size_t width,
                     std::chrono::nanoseconds time_limit)
{
    bool shown[optional_fields];
    std::fill(std::begin(shown), std::end(shown), true);
    char buffer[256];
    auto fits = [&] {
        report_text line(buffer, sizeof buffer);
        add_fields(line, c, zone_offset_s, time_limit, shown);
        return line.size() <= width;
    };
    int dropped = 0;
    while (dropped < optional_fields && !fits())
        shown[dropped++] = false;
    // A field that went has its room back where it fits after all, the
    // later ones first: one too long for any room must not take a shorter
    // one with it.
    for (int field = dropped - 1; field >= 0; --field) {
        shown[field] = true;
        shown[field] = fits();
    }
    report_text line(buffer, sizeof buffer);
    add_fields(line, c, zone_offset_s, time_limit, shown);
    // Only counts of twenty digits could still be too wide: then the end is cut.
    for (std::size_t i = 0; i < line.size() && i < width; ++i)
        text.add(line.data()[i]);
}

} // namespace linux_layer
