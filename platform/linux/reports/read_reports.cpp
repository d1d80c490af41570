#include "reports/read_reports.h"

#include "drives/drive_geometry.h"
#include "drives/drive_table.h"
#include "drives/read_pass.h"
#include "exits/exit_paths.h"
#include "reports/launched_read.h"
#include "reports/log_format.h"
#include "reports/log_writer.h"
#include "reports/lost_drive.h"
#include "reports/outcome_pacing.h"
#include "reports/pass_counts.h"
#include "reports/run_log.h"
#include "reports/run_summary.h"
#include "reports/status_line.h"
#include "reports/stopped_time.h"
#include "terminal/screen_output.h"
#include "text/report_text.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace linux_layer {

namespace {

// The summary shows the latest reads of a run; the log has them all.
constexpr std::uint64_t kept_reads = 64;
constexpr std::chrono::nanoseconds heartbeat_interval = std::chrono::minutes(1);

// Read by the summary and the log's last line on every way out, which may
// run in a signal handler: plain file-scope values, which a handler can read
// as they stand.
// Zero-filled storage (.bss), not 64 counts' default values (.data, with
// their -1 fields): a read's counts are made afresh at its first pass.
union kept_counts {
    constexpr kept_counts() : unmade{} {}
    char unmade;
    read_counts counts;
};
kept_counts kept[kept_reads];

read_counts &reads(std::uint64_t i) { return kept[i % kept_reads].counts; }

std::uint64_t reads_counted = 0; // reads with at least one pass
bool reading = false;            // between obtain_buffer and release_buffer
read_counts *current = nullptr;  // the read's counts, once its first pass has begun
bool quiet = false;
bool log_given = false; // --log named a file: the reads the summary leaves out are there
long zone_offset = 0;

// What the reports of the read under way keep from pass to pass; no signal
// handler reads it.
struct read_under_way {
    running_median device_times;
    outcome_pacing outcomes;  // of the read's outcome lines in the log
    bool shape_asked = false; // the geometry of the read's drive has been asked for
    monotonic_time next_heartbeat{};
} the_read;

read_counts &first_pass_begins(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector)
{
    read_counts &counts = *new (&kept[reads_counted % kept_reads].counts) read_counts{};
    ++reads_counted;
    counts.drive_index = drive_index;
    counts.first_sector = first_sector;
    counts.count = count;
    counts.realtime_at_start = wall_clock_now();
    the_read = read_under_way{};
    return counts;
}

// The stops (Ctrl-Z) that have ended since the last look, after `passes`
// passes: those within the read go to the log, the earlier ones are of no read.
void log_ended_stops(const read_counts &counts, std::uint64_t passes)
{
    stop_span stops[4];
    int n = take_ended_stops(stops, 4);
    for (int i = 0; i < n; ++i)
        if (stops[i].stopped_at >= counts.start)
            log_stop_span(counts, passes, stops[i].stopped_at, stops[i].continued_at, zone_offset);
}

// Runs on every way out, after the terminal is restored; safe in a signal handler.
void report_at_exit()
{
    if (current) {
        log_ended_stops(*current, current->passes);
        log_stop(*current, log_format::stopped_by::exit, zone_offset);
    }
    current = nullptr;
    reading = false;
    static char block[8192];
    if (!quiet && reads_counted > 0) {
        std::uint64_t shown = reads_counted < kept_reads ? reads_counted : kept_reads;
        if (shown < reads_counted) {
            report_text text(block, sizeof block);
            std::uint64_t left_out = reads_counted - shown;
            text.add("cf: the ").grouped(left_out);
            text.add(left_out == 1 ? " earlier continuous read is " : " earlier continuous reads are ");
            // Without a log they are nowhere: say so, and how many the summary keeps.
            if (log_given)
                text.add("in the log only\n");
            else
                text.add("not shown: the summary keeps the latest ").grouped(kept_reads).add(" (--log keeps all)\n");
            write_all(STDERR_FILENO, text.data(), text.size());
        }
        for (std::uint64_t i = reads_counted - shown; i < reads_counted; ++i) {
            report_text text(block, sizeof block);
            add_summary(text, reads(i), zone_offset);
            write_all(STDERR_FILENO, text.data(), text.size());
        }
    }
    // The log's last line is queued: its writer has its time to write it
    // before the summary tells what the log did not take.
    finish_log_lines();
    // Told even with --quiet: a drive that cf stopped reading, a log that is incomplete.
    report_text text(block, sizeof block);
    add_lost_drives(text);
    add_log_troubles(text);
    write_all(STDERR_FILENO, text.data(), text.size());
}

} // namespace

pass_result (*pass_reader)(std::uint8_t, std::uint16_t, std::uint16_t, void *) = read_pass;

void start_reports(const report_settings &settings)
{
    quiet = settings.quiet;
    log_given = !settings.log_path.empty();
    zone_offset = local_zone_offset();
    start_status_display(settings);
    watch_stops();
    on_every_exit(report_at_exit, exit_phase::report);
}

void begin_continuous_read()
{
    zone_offset = local_zone_offset();
    reading = true;
    current = nullptr;
    launched_read_begins();
}

void end_continuous_read()
{
    const char *lost = take_lost_drive_stop();
    const char *limit = launched_read_ends(current);
    if (!limit)
        limit = lost;
    if (current) {
        end_counts_display(*current, zone_offset);
        log_ended_stops(*current, current->passes);
        log_stop(*current, limit ? limit : log_format::stopped_by::key, zone_offset);
    }
    current = nullptr;
    reading = false;
}

const read_counts *latest_read() { return reads_counted ? &reads(reads_counted - 1) : nullptr; }

read_outcome counted_pass(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer)
{
    if (!reading)
        return pass_reader(drive_index, count, first_sector, buffer).outcome;
    drive *d = drive_index < drive_letters ? &drives().drives[drive_index] : nullptr;
    bool first = !current;
    if (first)
        current = &first_pass_begins(drive_index, count, first_sector);

    clock_reading start = read_pass_clock();
    pass_facts facts{pass_reader(drive_index, count, first_sector, buffer)};
    clock_reading end = read_pass_clock();
    if (facts.pass.drive_lost != drive_change::none && d)
        end_read_for_lost_drive(static_cast<char>('A' + drive_index), *d, facts.pass.drive_lost);
    facts.start = start.now;
    facts.stopped_at_start = start.stopped;
    facts.end = end.now;
    facts.stopped_at_end = end.stopped;
    if (!facts.pass.outcome.failed)
        facts.pass.own_errno = 0; // only a failed pass fails for cf's own reasons

    read_counts &counts = *current;
    if (first && d) {
        // A fixed-format node's geometry is its own, whatever this pass did.
        counts.shape = node_geometry(*d);
        the_read.shape_asked = counts.shape.known();
    }
    if (!the_read.shape_asked && d && (d->fd >= 0 || !facts.pass.outcome.failed)) {
        // Once a pass has found the drive there; the driver is asked once a read, not every pass.
        counts.shape = geometry_of(*d);
        the_read.shape_asked = true;
    }
    if (first) {
        log_start(counts, d ? d->path.c_str() : "", zone_offset);
        the_read.next_heartbeat = facts.start + heartbeat_interval;
    }
    pass_verdict verdict = count_pass(counts, the_read.device_times, facts);
    log_ended_stops(counts, counts.passes - 1); // they came before this pass ended
    launched_read_passed(counts);
    bool log_now = the_read.outcomes.due(verdict.changed, facts.end);
    counts.changes_unlogged = the_read.outcomes.since_last();
    if (log_now) {
        log_outcome(counts, facts, verdict, zone_offset);
        the_read.outcomes.written(facts.end);
        counts.changes_unlogged = 0;
    }
    log_sector_delta(counts, facts.end, zone_offset);
    if (facts.end >= the_read.next_heartbeat) {
        the_read.next_heartbeat += heartbeat_interval;
        if (the_read.next_heartbeat <= facts.end) // a pass that took minutes
            the_read.next_heartbeat = facts.end + heartbeat_interval;
        if (logging()) {
            zone_offset = local_zone_offset();
            log_heartbeat(counts, zone_offset);
        }
    }
    show_counts(counts, facts.end, zone_offset);
    ring_for(verdict, facts.end);
    return facts.pass.outcome;
}

} // namespace linux_layer
