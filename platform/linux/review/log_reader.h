// Reads a --log file back into its continuous reads: what each start line
// says of the run, every change of the outcome, the pass counts at known
// times, the running totals where the lines carry them, and the per-sector
// counts where the log has them.  Reads logs of this cf and of earlier ones
// (without the time as a number, the version, the totals or the run), a log
// still being written, one whose last line was cut short, the lines of
// several runs of cf that share the log, each line to the read its run
// started last, and several whole logs one after another.
#pragma once

#include "clock/clocks.h"
#include "drives/geometry.h"
#include "reports/pass_kind.h"
#include "text/problem.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace linux_layer {

// Pass `pass` had this outcome.  Where the line stands for one change
// (`changes` 1), every pass until the next line had it too; a line of a log
// that paces its outcome lines may stand for many, the changes between two
// lines being counted, not written.
struct outcome_change {
    std::uint64_t pass;
    wall_time at; // the end of that pass
    pass_kind kind;
    std::string text; // of a failed pass
    std::uint64_t changes = 1;
};

// The read's running totals after pass `passes`, as a line tells them, or
// as they follow from one (an outcome line tells the pass before its own).
struct count_point {
    std::uint64_t passes = 0, failed = 0, soft = 0;
};

// Failed passes by text after pass `passes`, from a heartbeat or the stop.
struct text_tally {
    std::uint64_t passes = 0, failed = 0;
    std::map<std::string, std::uint64_t> texts;
};

// `passes` passes had ended by `at`.
struct pass_mark {
    wall_time at;
    std::uint64_t passes;
};

struct sector_counts {
    std::uint32_t sector = 0;
    std::uint64_t passes = 0;
    std::uint64_t failed = 0;
    std::uint64_t soft = 0;
    std::map<std::string, std::uint64_t> texts; // failed passes by text
    std::optional<wall_time> first_failure, last_failure;
};

// The counts of the sectors of the run so far, at time `at`, after `passes`
// passes: a log of this cf lists only the sectors that ever failed or were
// soft.
struct sector_snapshot {
    wall_time at;
    std::vector<sector_counts> sectors;
    std::uint64_t passes = 0;
};

struct continuous_read {
    std::size_t line = 0; // of its start, from 1
    char drive = '?';
    std::string path;
    std::uint32_t first_sector = 0, last_sector = 0, count = 0;
    geometry shape; // not known where the log has none
    std::string place; // "C2 H1 S11", or empty
    wall_time start;
    long zone_offset_s = 0; // of the start line's time stamp

    std::vector<outcome_change> changes;
    std::vector<pass_mark> marks; // in time order, from (start, 0)
    std::vector<sector_snapshot> snapshots;
    bool tries_known = false; // some pass told its tries

    // Where the lines carry the read's totals (this cf's logs): the totals
    // they tell, from (0, 0, 0) in pass order, and the latest failed passes
    // by text and longest good run that a heartbeat or the stop told.
    bool totals = false;
    std::vector<count_point> counts;
    std::optional<text_tally> failures;
    std::optional<std::uint64_t> longest_good_run;

    // The end: the stop line, or else the last line seen.
    bool stopped = false;
    std::string stopped_by;
    wall_time end;
    std::uint64_t passes = 0;
};

struct log_contents {
    std::vector<continuous_read> reads;
    std::string note; // said on stderr, not an error: the cut last line
};

struct log_reading {
    log_contents log;
    problem error; // one line naming the file, and the line where it matters
};

// `known_version`: the newest log format this cf understands.
[[nodiscard]] log_reading read_log_file(const std::string &path, const std::string &known_version);

// The same for a log's text, named `name` in the messages.
[[nodiscard]] log_reading read_log_text(const std::string &text, const std::string &name, const std::string &known_version);

// -1, 0 or 1 as version `a` is older than, the same as, or newer than `b` ("1.2" < "1.10").
int compare_versions(const std::string &a, const std::string &b);

} // namespace linux_layer
