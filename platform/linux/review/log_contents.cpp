/*
 * Gathers what a parsed log hands over as reads and scans end, then packs it into one log_reading.
 * The two entry points each make a finished_reads sink, run the reader over a file or a text, and
 * let gathered() empty the sink, but only when the reading had no error.
 */
#include "review/log_contents.h"

#include <algorithm>
#include <utility>

namespace linux_layer {

void finished_reads::read_ended(std::size_t number, continuous_read &read)
{
    // Reads arrive in the order they end: if read 2 stops first, slot 1 stays blank until read 1
    // comes.
    if (reads_.size() < number)
        reads_.resize(number);
    finished_read &done = reads_[number - 1];
    done.timeline = read.sweep->timeline(40, read.totals);
    if (picture_)
        done.picture = read.sweep->timeline(most_timeline_intervals, read.totals);
    done.figures = read.sectors->figures();
    done.failure_texts = read.sweep->failure_texts();
    // Moved only now: the timelines, figures and failure texts above are drawn from the sweep and
    // sectors that are dropped next.
    done.read = std::move(read);
    done.read.sweep.reset();
    done.read.sectors.reset();
}

void finished_reads::scan_ended(scan_run &scan) { scans_.push_back(std::move(scan)); }

std::vector<scan_run> finished_reads::take_scans()
{
    // Handed on as each stopped: put back in the order they started.
    std::sort(scans_.begin(), scans_.end(), [](const scan_run &a, const scan_run &b) { return a.line < b.line; });
    return std::move(scans_);
}

namespace {

log_reading gathered(reader_outcome outcome, finished_reads &reads)
{
    log_reading reading;
    reading.error = std::move(outcome.error);
    reading.log.note = std::move(outcome.note);
    if (!reading.error) {
        reading.log.reads = reads.take();
        reading.log.scans = reads.take_scans();
    }
    return reading;
}

} // namespace

log_reading read_log_file(const std::string &path, const std::string &known_version, bool picture)
{
    finished_reads reads(picture);
    return gathered(read_log(path, known_version, reads, picture), reads);
}

log_reading read_log_text(const std::string &text, const std::string &name, const std::string &known_version, bool picture)
{
    finished_reads reads(picture);
    return gathered(read_log_from_text(text, name, known_version, reads, picture), reads);
}

} // namespace linux_layer
