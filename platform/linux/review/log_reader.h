// Reads a --log file back, line by line, into its continuous reads: what
// each start line says of the run, and a sweep that takes every change of
// the outcome, the pass counts at known times, the running totals where the
// lines carry them, and the per-sector counts where the log has them; each
// read is handed on as it stops, its sweep then let go.  Reads logs of this cf and of earlier ones
// (without the time as a number, the version, the totals or the run), a log
// still being written, one whose last line was cut short, the lines of
// several runs of cf that share the log, each line to the read its run
// started last, and several whole logs one after another.
#pragma once

#include "clock/clocks.h"
#include "drives/geometry.h"
#include "review/read_sweep.h"
#include "review/scan_run.h"
#include "review/sector_figures.h"
#include "text/problem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace linux_layer {

struct continuous_read {
    std::size_t line = 0; // of its start, from 1
    char drive = '?';
    std::string path;
    std::uint32_t first_sector = 0, last_sector = 0, count = 0;
    geometry shape; // not known where the log has none
    std::string place; // "C2 H1 S11", or empty
    wall_time start;
    long zone_offset_s = 0; // of the start line's time stamp

    bool tries_known = false; // some pass told its tries
    // The log counts each sector's soft passes (--per-sector), and, where
    // it tells them, the passes on which some sector was soft.
    bool sector_soft_known = false;
    std::optional<std::uint64_t> soft_sector_passes;

    // Where the lines carry the read's totals (this cf's logs).
    bool totals = false;

    // What the checks of the next line look back to: the latest totals and change.
    std::uint64_t counted_passes = 0, counted_failed = 0, counted_soft = 0;
    bool any_change = false;
    std::uint64_t last_change_pass = 0;

    // The figures, gathered as the lines come; released once the read ended.
    std::unique_ptr<read_sweep> sweep;
    std::unique_ptr<sector_sweep> sectors;

    // The end: the stop line, or else the last line seen.
    bool stopped = false;
    std::string stopped_by;
    wall_time end;
    std::uint64_t passes = 0;
};

// Where the reads go as each ends (its stop line, or the end of the log),
// numbered from 1 in the order of their start lines, their sweeps finished.
class read_sink {
public:
    virtual ~read_sink() = default;
    virtual void read_ended(std::size_t number, continuous_read &read) = 0;
    // A scan, at its stop line or the end of the log; its start line tells
    // its place among the reads.
    virtual void scan_ended(scan_run &) {}
};

struct reader_outcome {
    std::size_t reads = 0;
    std::size_t scans = 0;
    std::string note; // said on stderr, not an error: the cut last line
    problem error;    // one line naming the file, and the line where it matters
};

// The log at `path`, line by line.  `known_version`: the newest log format
// this cf understands; `columns`: keep the per-sector counts between lines.
[[nodiscard]] reader_outcome read_log(const std::string &path, const std::string &known_version, read_sink &sink, bool columns);

// The same for a log's text, named `name` in the messages.
[[nodiscard]] reader_outcome read_log_from_text(const std::string &text, const std::string &name,
                                                const std::string &known_version, read_sink &sink, bool columns);

// -1, 0 or 1 as version `a` is older than, the same as, or newer than `b` ("1.2" < "1.10").
int compare_versions(const std::string &a, const std::string &b);

} // namespace linux_layer
