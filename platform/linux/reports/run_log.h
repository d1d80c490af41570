// --log FILE: the events of every continuous read as JSON Lines, one object
// a line (log_format.h), appended and written out as they happen, so that a
// killed run keeps everything up to its last event.  One line per change of
// the outcome, not per pass, ten a second at most, with --per-sector a
// delta of the sectors' counts every 10 s, and a heartbeat with the counts
// each minute.  A log that fails mid-run is given up and told in the
// summary; the test goes on.  Every line is whole JSON: a field too long for
// its line is cut inside its string and marked; a line that found no room in
// a pipe is counted on the next line written.
#pragma once

#include "drives/drive_table.h"
#include "reports/pass_counts.h"
#include "text/problem.h"
#include "text/report_text.h"

#include <chrono>
#include <optional>
#include <string>

namespace linux_layer {

// Whether the log may go to `path` (log_target.h), without making or
// opening anything: the launcher's one line when it may not.
[[nodiscard]] problem check_log(const std::string &path, const std::optional<std::string> (&drive_paths)[drive_letters]);

// Checks again, then opens the log for appending through its folder, making
// the file if it is not there; a FIFO only when a process reads it.  What it
// made for a log it then refuses, it removes.  From then on a drive opened
// again must not reach what the log writes (drive_identity.h).
[[nodiscard]] problem open_log(const std::string &path, const std::optional<std::string> (&drive_paths)[drive_letters]);

bool logging();

// What the log's start lines say of the whole run, so that a log can be read
// back on its own.
struct run_description {
    const char *cf_version;
    int argc;
    char *const *argv;
    disk_types types;
    int retries; // --retries; 0: the driver's own setting
};

// Call before the first read.  A problem when the run cannot be told in a
// log line (a command line of many kilobytes).
[[nodiscard]] problem describe_run(const run_description &run);

void log_start(const read_counts &counts, const char *path, long zone_offset_s);
// The outcome of the pass just counted; the reports write it when it
// changed, or when a change went unwritten, paced by outcome_pacing.
void log_outcome(const read_counts &counts, const pass_facts &facts, const pass_verdict &verdict,
                 long zone_offset_s);
// With --per-sector, after each pass that ended at `at`: a delta of the
// sectors' counts once `delta_interval` has passed since the last (or the
// start of the read).  The stop writes a last one for the passes after it.
constexpr std::chrono::nanoseconds delta_interval = std::chrono::seconds(10);
void log_sector_delta(const read_counts &counts, monotonic_time at, long zone_offset_s);
void log_heartbeat(const read_counts &counts, long zone_offset_s);
// The program was stopped (Ctrl-Z) after `passes` passes, from
// `stopped_at` to `continued_at` on the pass clock: a suspend and a
// resume line.
void log_stop_span(const read_counts &counts, std::uint64_t passes, monotonic_time stopped_at, monotonic_time continued_at,
                   long zone_offset_s);
// `by`: what stopped the read, one of log_format::stopped_by.
void log_stop(const read_counts &counts, const char *by, long zone_offset_s);

// For the events of the scan, which have a writer of their own: a line
// begun with its event, time and run; the start's description of the run
// (its fields, each after a comma); and the line written whole or left out.
// The line's buffer is one for all events: no signal handler may write
// while one is being made.
report_text begin_log_event(const char *name, wall_time at, long zone_offset_s);
const char *run_description_fields();
void write_log_line(report_text &text);

// What the summary tells of the log, even with --quiet: a failed write, the
// lines left out, a file removed during the run.  Nothing when all is well.
void add_log_troubles(report_text &text);

} // namespace linux_layer
