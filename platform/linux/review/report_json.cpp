/*
 * Turns finished reads into one JSON document, a flat list over all logs in which each read
 * carries its log's name and its number there. Each read's entry is put together from its own
 * facts, the timeline's totals and intervals, and the figures by sector. A value the log does not
 * give is written as null, so that a reader of the JSON can tell it from a counted 0. The
 * verdict's status is worked out apart from the JSON, from the finished read alone.
 */
#include "review/report_json.h"

#include "platform/shared/dos_codes.h"
#include "reports/run_place.h"
#include "review/log_time.h"
#include "review/sector_figures.h"
#include "text/report_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

namespace linux_layer {

namespace {

using json = nlohmann::json;

// Empty text stands for a value not known and becomes null, not "".
json maybe(const std::string &text) { return text.empty() ? json(nullptr) : json(text); }

double seconds_of(std::chrono::nanoseconds span) { return std::chrono::duration<double>(span).count(); }

std::string place_of_sector(const continuous_read &read, std::uint32_t sector)
{
    std::optional<place> where = place_of(read.shape, sector);
    // A sector with no place in the read's shape gives empty text, which the caller turns into
    // null.
    if (!where)
        return "";
    char buffer[64];
    report_text text(buffer, sizeof buffer);
    add_place(text, *where);
    return text.data();
}

json sectors_of(const continuous_read &read, const sector_figures &figures)
{
    json weak = json::array();
    for (const sector_counts &c : figures.weak) {
        json texts = json::object();
        for (const auto &[text, passes] : c.texts)
            texts[text] = passes;
        weak.push_back({{"sector", c.sector},
                        {"place", maybe(place_of_sector(read, c.sector))},
                        {"passes", c.passes},
                        {"failed", c.failed},
                        {"soft", c.soft},
                        {"texts", texts},
                        {"first_failure", c.first_failure ? json(stamp_text(*c.first_failure, read.zone_offset_s)) : json(nullptr)},
                        {"last_failure", c.last_failure ? json(stamp_text(*c.last_failure, read.zone_offset_s)) : json(nullptr)}});
    }
    return weak;
}

json read_of(const finished_read &done, const std::string &log_name, std::size_t number)
{
    const continuous_read &read = done.read;
    const read_timeline &timeline = done.timeline;
    const outcome_counts &t = timeline.totals;
    // An array and not an object by text: a JSON object here sorts its keys, which would lose the
    // order of the timeline, the most frequent first.
    json texts = json::array();
    for (const text_count &tc : timeline.texts)
        texts.push_back({{"text", tc.text}, {"passes", tc.passes}});
    json intervals = json::array();
    // Where the tries are not known, `soft` is null in each interval as in the totals, since a 0
    // would claim that no pass was soft.
    for (const timeline_interval &i : timeline.intervals)
        intervals.push_back({{"start", stamp_text(i.start, read.zone_offset_s)},
                             {"passes", i.counts.passes},
                             {"failed", i.counts.failed},
                             {"soft", read.tries_known ? json(i.counts.soft) : json(nullptr)}});
    const sector_figures &figures = done.figures;
    // With no figures by sector, both the weak sectors and the count of those never judged are
    // null; an empty list would say that no sector was weak.
    bool per_sector = !figures.last.empty();
    auto never = static_cast<std::uint64_t>(
        std::count_if(figures.last.begin(), figures.last.end(), [](const sector_counts &c) { return c.passes == 0; }));
    int status = verdict_of(done);
    // The library makes an object of a braced list only while every element is a pair that begins
    // with a string; one element of another shape would turn the whole list into an array.
    json out = {
        {"log", log_name},
        {"read", number},
        {"line", read.line},
        {"drive", std::string(1, read.drive)},
        {"path", maybe(read.path)},
        {"first_sector", read.first_sector},
        {"last_sector", read.last_sector},
        {"sectors", read.count},
        {"place", maybe(read.place)},
        {"start", stamp_text(read.start, read.zone_offset_s)},
        {"end", stamp_text(read.end, read.zone_offset_s)},
        {"seconds", seconds_of(read.end - read.start)},
        {"stopped_by", read.stopped ? json(read.stopped_by) : json(nullptr)},
        {"passes", t.passes},
        {"failed", t.failed},
        {"soft", read.tries_known ? json(t.soft) : json(nullptr)},
        {"soft_sector_passes", read.soft_sector_passes ? json(*read.soft_sector_passes) : json(nullptr)},
        {"texts", texts},
        {"longest_good_run", timeline.longest_good.passes},
        {"weak_sectors", per_sector ? sectors_of(read, figures) : json(nullptr)},
        {"never_judged", per_sector ? json(never) : json(nullptr)},
        {"timeline", {{"step_seconds", seconds_of(timeline.step)}, {"intervals", intervals}}},
        {"verdict",
         {{"status", status},
          {"failed", (status & dos::exit_status::some_pass_failed) != 0},
          {"soft", (status & dos::exit_status::some_pass_retried) != 0},
          {"no_pass", (status & dos::exit_status::no_pass_ran) != 0}}},
    };
    return out;
}

} // namespace

// Adds up status bits, so that one read can show several: 10 passes with 1 failed and 2 soft set
// both the failed and the retried bit. The bit for no pass depends on the total alone.
int verdict_of(const finished_read &done)
{
    const outcome_counts &t = done.timeline.totals;
    bool soft_sector = std::any_of(done.figures.last.begin(), done.figures.last.end(), [](const sector_counts &c) { return c.soft > 0; });
    int status = 0;
    if (t.failed > 0)
        status |= dos::exit_status::some_pass_failed;
    // Retries can show in the totals, in the count of soft sector passes or in a single sector's
    // figures; any one of them is enough, and an absent count is taken as 0.
    if (t.soft > 0 || done.read.soft_sector_passes.value_or(0) > 0 || soft_sector)
        status |= dos::exit_status::some_pass_retried;
    if (t.passes == 0)
        status |= dos::exit_status::no_pass_ran;
    return status;
}

std::string report_json(const std::vector<named_log> &logs)
{
    json reads = json::array();
    for (const named_log &log : logs) {
        // The numbers start again at 1 in each log, so a read is identified by log and number
        // together.
        std::size_t number = 0;
        for (const finished_read &done : log.contents->reads)
            reads.push_back(read_of(done, log.name, ++number));
    }
    // An indent of -1 puts the whole document on one line, which the added newline ends.
    json document = {{"version", report_json_version}, {"reads", reads}};
    // Text from the log is already printable; a byte of no UTF-8 character becomes U+FFFD, never a throw.
    return document.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

} // namespace linux_layer
