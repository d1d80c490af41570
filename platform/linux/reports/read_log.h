// --log FILE: the events of every continuous read as JSON Lines, one object a
// line, appended and written out as they happen, so that a killed run keeps
// everything up to its last event.  One line per change of the outcome, not
// per pass, and a heartbeat with the counts each minute.  A log that fails
// mid-run is given up and told in the summary; the test goes on.
#pragma once

#include "reports/pass_counts.h"

#include <optional>
#include <string>

namespace linux_layer {

// Opens the log for appending.  Refuses a block device and the image of a
// drive: cf never writes to a disk.  Returns the reason when it cannot.
std::string open_log(const std::string &path, const std::optional<std::string> (&drive_paths)[26]);
// Closes the log and forgets it, so that another may be opened.
void close_log();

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

// Call before the first read.  Returns why the run cannot be told in a log
// line (a command line of many kilobytes), or nothing.
std::string describe_run(const run_description &run);

void log_start(const read_counts &counts, const char *path, long zone_offset_s);
void log_outcome(const read_counts &counts, const pass_facts &facts, const pass_verdict &verdict,
                 long zone_offset_s);
void log_heartbeat(const read_counts &counts, long zone_offset_s);
// The program was stopped (Ctrl-Z) after `passes` passes, from
// `stopped_at_ns` to `continued_at_ns` on the pass clock: a suspend and a
// resume line.
void log_stop_span(const read_counts &counts, std::uint64_t passes, long long stopped_at_ns, long long continued_at_ns,
                   long zone_offset_s);
// `by`: "key" when a key ended the read, "exit" when the program ended during it.
void log_stop(const read_counts &counts, const char *by, long zone_offset_s);

// The errno of the write that failed, or 0; with the log's path.
int log_failure();
const char *log_path();

} // namespace linux_layer
