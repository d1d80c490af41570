// The run log's format (--log): JSON Lines, one event an object a line.
// The one spelling of its events, keys and kinds: the writer (run_log,
// log_fields) and the reader of cf --report (review/log_reader) both take
// them from here, so that the two cannot drift apart.
#pragma once

#include "reports/pass_kind.h"

#include <optional>
#include <string_view>

namespace linux_layer::log_format {

// On every start line.  1: the lines without a version; 2 added the run's
// description, the time as a number and the running totals; 3 the sector
// deltas, the judged counts of every sector and the passes on which some
// sector was soft.  cf --report reads logs up to this version.
inline constexpr int version = 3;
// From this version on, every outcome, heartbeat and stop carries the totals.
inline constexpr int totals_since = 2;

// A read's lines: its start, an outcome line for each change of the outcome
// (paced), with --per-sector a delta of the sectors' counts every 10 s or
// more, a heartbeat each minute, a suspend and a resume around each time
// the program was stopped (Ctrl-Z), and its stop.
namespace event {
inline constexpr char start[] = "start";
inline constexpr char outcome[] = "outcome";
inline constexpr char delta[] = "delta";
inline constexpr char heartbeat[] = "heartbeat";
inline constexpr char suspend[] = "suspend";
inline constexpr char resume[] = "resume";
inline constexpr char stop[] = "stop";
// A whole-disk scan's lines (cf --scan), beside a read's: its start, an
// outcome for each read with failed or soft sectors (paced), a heartbeat
// each minute, one line at the end of each pass, and its stop.
inline constexpr char scan_start[] = "scan_start";
inline constexpr char scan_outcome[] = "scan_outcome";
inline constexpr char scan_heartbeat[] = "scan_heartbeat";
inline constexpr char scan_pass[] = "scan_pass";
inline constexpr char scan_stop[] = "scan_stop";
// A scan of listed tracks (--tracks): every read of a track.
inline constexpr char scan_track[] = "scan_track";
} // namespace event

namespace key {
// Every line: its event, its time in ISO 8601 with the zone's offset and
// the same as seconds since the epoch to the millisecond, the lines before
// it that found no room in a pipe, and the run of cf that wrote it, so that
// the lines of several runs sharing a log can be told apart ("4242@1798065867.809":
// its process and the time of its first line; a log of an earlier cf has
// none).
inline constexpr char event[] = "event", time[] = "time", t[] = "t";
inline constexpr char left_out[] = "left_out";
inline constexpr char run[] = "run";

// The start: the run's description (the disk types' sizes in sectors, side
// 0 and side 1; the retries null for the driver's own setting)...
inline constexpr char version[] = "version", cf_version[] = "cf_version", command_line[] = "command_line";
inline constexpr char disk_types[] = "disk_types", retries[] = "retries";
// ...and the read's: the drive's letter, its path, the run, the geometry
// (null where not known) and the run's place ("C2 H1 S11", or null).
inline constexpr char drive[] = "drive", path[] = "path";
inline constexpr char first_sector[] = "first_sector", last_sector[] = "last_sector";
inline constexpr char geometry[] = "geometry", cylinders[] = "cylinders", heads[] = "heads";
inline constexpr char sector_bytes[] = "sector_bytes", place[] = "place";
// In the start, the run's count; in the geometry, a track's; in a
// heartbeat or the stop, the list of the sectors that ever failed or were
// soft, with --per-sector.
inline constexpr char sectors[] = "sectors";

// An outcome: the pass and its kind; of a failed pass its text, the DOS
// code and status the screen showed, with cf's own failure the errno by
// name, and the first failed sector; the time it took, its tries (null
// where not known), the device's own time and whether that was slow; the
// changes it stands for, paced.
inline constexpr char pass[] = "pass", outcome[] = "outcome";
inline constexpr char text[] = "text", code[] = "code", status[] = "status", cf_errno[] = "cf_errno";
inline constexpr char first_failed_sector[] = "first_failed_sector";
inline constexpr char ms[] = "ms", tries[] = "tries", device_ms[] = "device_ms", slow[] = "slow";
inline constexpr char changes_since_last[] = "changes_since_last";

// The running totals, on every outcome, heartbeat and stop ("soft" null
// where no pass told its tries), and on a suspend and a resume the passes.
inline constexpr char passes[] = "passes", failed[] = "failed", soft[] = "soft";

// A heartbeat's and the stop's counts: the slow passes among them, the
// times of the first and last failure (or null), and the failed passes by
// text, each with its text, its code, with cf's own failure the errno's
// name, and its passes.
inline constexpr char failed_percent[] = "failed_percent", changes[] = "changes", seconds[] = "seconds";
inline constexpr char passes_per_s[] = "passes_per_s", mean_ms[] = "mean_ms", longest_ms[] = "longest_ms";
inline constexpr char longest_good_run[] = "longest_good_run";
inline constexpr char first_failure[] = "first_failure", last_failure[] = "last_failure";
inline constexpr char failures[] = "failures";

// Each sector of the list: its counts, the failed passes by code (an
// object whose keys are the codes, and the codes past the few a sector keeps
// together), the last code and the times of its first and last failure.
inline constexpr char sector[] = "sector", tries_unknown[] = "tries_unknown";
inline constexpr char codes[] = "codes", other_codes[] = "other", last_code[] = "last_code";

// With --per-sector, in a heartbeat and the stop: the passes that judged
// each sector of the run, as runs of sectors alike, [first, last, passes]
// (a sector no pass judged has 0), and the passes on which some sector was
// soft.
inline constexpr char judged[] = "judged", soft_sector_passes[] = "soft_sector_passes";

// A delta: for each sector whose counts grew since the delta before (or
// since the read began), [sector, passes, failed, soft] by how much they
// grew, in sector order; and since when, as seconds since the epoch: the
// time of the delta before, or the start of the read.  The deltas of a read
// together hold every pass.
inline constexpr char changed[] = "changed", since[] = "since";

// A resume: how long the program was stopped.  The stop: what stopped the
// read (stopped_by).
inline constexpr char stopped_ms[] = "stopped_ms";
inline constexpr char by[] = "by";

// The scan's: its range is first_sector and sectors; the medium's size, its
// serial (or null) and the hash of its sector 0 (16 hex digits, or null);
// the passes asked for (null: no limit), done, and the pass under way with
// its next sector (position).  An outcome names the read (first_sector,
// sectors) and its failed and soft sectors; every line after the start
// has the sectors so far by verdict (read, soft, failed, unread), and the
// stop the failing runs as [FIRST, COUNT, FAILED, LAST_CODE], the worst of
// them where there are more than fit, and their total.
inline constexpr char medium_sectors[] = "medium_sectors", serial[] = "serial", sector0[] = "sector0";
inline constexpr char done[] = "done", position[] = "position";
inline constexpr char failed_sectors[] = "failed_sectors", soft_sectors[] = "soft_sectors";
inline constexpr char read[] = "read", unread[] = "unread";
inline constexpr char failing[] = "failing", failing_runs[] = "failing_runs", failing_total[] = "failing_total";
// A read of a listed track: its cylinder and head, its first sector and
// sectors, the sectors found, and the numbers (as the track's IDs number
// them, from its first) of those lost, with each one's DOS code.
inline constexpr char cylinder[] = "cylinder", head[] = "head", found[] = "found";
inline constexpr char lost[] = "lost", lost_codes[] = "lost_codes";
} // namespace key

// What an outcome line calls its pass.
constexpr const char *outcome_name(pass_kind kind)
{
    switch (kind) {
    case pass_kind::good:
        return "good";
    case pass_kind::soft:
        return "soft";
    case pass_kind::failed:
        return "failed";
    }
    return "";
}

// The pass kind an outcome line names; nothing where it names none.
constexpr std::optional<pass_kind> outcome_named(std::string_view name)
{
    for (pass_kind each : {pass_kind::good, pass_kind::soft, pass_kind::failed})
        if (name == outcome_name(each))
            return each;
    return std::nullopt;
}

// What a stop line says stopped the read.
namespace stopped_by {
inline constexpr char key[] = "key";       // a key, at the screen
inline constexpr char exit[] = "exit";     // the program ended during the read
inline constexpr char passes[] = "passes"; // --passes
inline constexpr char duration[] = "for";  // --for
inline constexpr char drive[] = "drive";    // the drive was found to be no longer what it was
inline constexpr char own_failure[] = "own_failure"; // a scan: cf's own fault
inline constexpr char finished[] = "finished";       // a scan: a map with every pass done
} // namespace stopped_by

} // namespace linux_layer::log_format
