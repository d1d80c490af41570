#include "review/log_contents.h"

#include <utility>

namespace linux_layer {

void finished_reads::read_ended(std::size_t number, continuous_read &read)
{
    if (reads_.size() < number)
        reads_.resize(number);
    finished_read &done = reads_[number - 1];
    done.timeline = read.sweep->timeline(40, read.totals);
    if (picture_)
        done.picture = read.sweep->timeline(most_timeline_intervals, read.totals);
    done.figures = read.sectors->figures();
    done.failure_texts = read.sweep->failure_texts();
    done.read = std::move(read);
    done.read.sweep.reset();
    done.read.sectors.reset();
}

namespace {

log_reading gathered(reader_outcome outcome, finished_reads &reads)
{
    log_reading reading;
    reading.error = std::move(outcome.error);
    reading.log.note = std::move(outcome.note);
    if (!reading.error)
        reading.log.reads = reads.take();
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
