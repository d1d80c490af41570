// What a report keeps of each continuous read of a log once the read has
// ended: its facts, its timelines and its sector figures, in the order of
// the start lines.  A read's sweep is let go as it ends.
#pragma once

#include "review/log_reader.h"
#include "review/read_timeline.h"
#include "review/sector_figures.h"

#include <optional>
#include <string>
#include <vector>

namespace linux_layer {

struct finished_read {
    continuous_read read; // its sweep released
    read_timeline timeline; // of about 40 intervals, for the text
    std::optional<read_timeline> picture; // of about 120, where a picture was asked for
    sector_figures figures;
    std::vector<std::string> failure_texts; // the outcome lines' failure texts, first seen first
};

struct log_contents {
    std::vector<finished_read> reads;
    std::vector<scan_run> scans; // in the order of their start lines
    std::string note; // said on stderr, not an error: the cut last line
};

// A log read, with its name as the report shows it.
struct named_log {
    const log_contents *contents;
    std::string name;
};

struct log_reading {
    log_contents log;
    problem error; // one line naming the file, and the line where it matters
};

// Gathers each read as it ends.
class finished_reads : public read_sink {
public:
    explicit finished_reads(bool picture) : picture_(picture) {}
    void read_ended(std::size_t number, continuous_read &read) override;
    void scan_ended(scan_run &scan) override;
    std::vector<finished_read> take() { return std::move(reads_); }
    std::vector<scan_run> take_scans();

private:
    bool picture_;
    std::vector<finished_read> reads_;
    std::vector<scan_run> scans_;
};

// `known_version`: the newest log format this cf understands; `picture`:
// keep what the picture draws beside what the text tells.
[[nodiscard]] log_reading read_log_file(const std::string &path, const std::string &known_version, bool picture = true);

// The same for a log's text, named `name` in the messages.
[[nodiscard]] log_reading read_log_text(const std::string &text, const std::string &name, const std::string &known_version,
                                        bool picture = true);

} // namespace linux_layer
