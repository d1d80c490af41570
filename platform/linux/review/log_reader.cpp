/*
 * Turns the JSON lines of a cf log into reads and scans, and hands each to a sink when its stop
 * line comes or the log ends. Bytes from a file or a text pass through line_splitter, which cuts
 * them into numbered lines for log_parser; that picks the read or scan by the line's run and lets
 * the helper for the event check and apply the fields. The helpers throw on a bad value, and
 * log_parser turns that into one error text and stops the reading. Reads still open are handed on
 * only if no error came up.
 */
#include "review/log_reader.h"

#include "reports/log_format.h"
#include "review/json_nesting.h"
#include "review/log_bounds.h"
#include "review/log_values.h"
#include "review/log_time.h"
#include "review/scan_run_reader.h"
#include "src/error_texts.h"
#include "text/printable.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

namespace {

using json = nlohmann::json;
namespace event = log_format::event;
namespace key = log_format::key;

// What is wrong with one line; caught where the line is read.
struct line_error {
    std::string why;
};

// A log of a later cf: a cf log all the same.
struct newer_log {
    std::string why;
};

// A missing field and one that is no count get the same message, so callers need no check of their
// own.
std::uint64_t count_field(const json &object, const char *name)
{
    const json *value = find(object, name);
    std::optional<std::uint64_t> count = value ? as_count(*value) : std::nullopt;
    if (!count)
        throw line_error{"no count " + quoted(name)};
    return *count;
}

// A count of the geometry, which only a range of values makes sense of.
std::uint64_t geometry_field(const json &shape, const char *name, std::uint64_t least, std::uint64_t most)
{
    std::uint64_t value = count_field(shape, name);
    if (value < least || value > most)
        throw line_error{"the geometry's " + quoted(name) + " is " + std::to_string(value) + ", not from " +
                         std::to_string(least) + " to " + std::to_string(most)};
    return value;
}

// Only a missing field gives nullopt. One that is there but is no count still throws, so a damaged
// value does not pass for an absent one.
std::optional<std::uint64_t> optional_count(const json &object, const char *name)
{
    if (!find(object, name))
        return std::nullopt;
    return count_field(object, name);
}

// What printable.h would escape becomes '?', byte for byte: the report goes
// to a terminal, and a log's text must not move its cursor, change its
// title or turn the line around it (U+202E).
std::string string_field(const json &object, const char *name)
{
    // A missing field and one of another type both come back empty; callers take empty as "not
    // told" and fall back, as the failure texts do on the code.
    const json *value = find(object, name);
    return shown_text(value && value->is_string() ? value->get<std::string>() : std::string());
}

// Absent gives nullopt, but a stamp that is there and cannot be parsed throws, as in
// optional_count.
std::optional<wall_time> stamp_field(const json &object, const char *name)
{
    const json *value = find(object, name);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        if (auto at = parse_log_time(value->get<std::string>()))
            return at->instant;
    throw line_error{quoted(name) + " is no time stamp"};
}

// The time as a number where the log has it, seconds since the epoch; else
// the ISO time stamp.
wall_time event_time(const json &object)
{
    // A number that is there decides: a bad one throws and does not fall back on the ISO stamp.
    // The upper bound also keeps the conversion below in range, as 7.3e9 s is 7.3e18 ns and a
    // signed 64-bit count holds about 9.22e18.
    if (const json *t = find(object, key::t)) {
        // From 1970 to 2200, as the ISO stamps: a number beyond is no time of a read.
        if (!t->is_number() || !(t->get<double>() >= 0 && t->get<double>() < 7.3e9))
            throw line_error{quoted(key::t) + " is no time"};
        std::chrono::duration<double> since_epoch(t->get<double>());
        // Dividing two durations gives a plain number: 1.5 s by 1 ns is 1.5e9, which is then
        // rounded. A double near 1.7e9 moves in steps of about 240 ns, so the instant is no finer
        // than that.
        return wall_time(std::chrono::nanoseconds(std::llround(since_epoch / std::chrono::nanoseconds(1))));
    }
    if (auto at = stamp_field(object, key::time))
        return *at;
    throw line_error{"no time"};
}

// A DOS error code: a byte.
constexpr std::uint64_t most_code = 255;

// The range is checked before the cast to 16 bits, which would otherwise turn 65537 into code 1.
std::string code_text(const json &code)
{
    if (!code.is_number_integer())
        throw line_error{"a failure code is no number"};
    std::optional<std::uint64_t> number = as_count(code);
    if (!number || *number > most_code)
        throw line_error{"a failure code is no DOS code (0 to 255)"};
    return error_text(static_cast<std::uint16_t>(*number));
}

sector_snapshot read_snapshot(const continuous_read &read, const json &sectors)
{
    // Takes its time and pass count from the read, not from the line, so add_mark must have run
    // for this line first.
    sector_snapshot snapshot{read.end, {}, read.passes, std::nullopt};
    for (const json &entry : sectors) {
        if (!entry.is_object())
            throw line_error{"a sector's counts are no object"};
        sector_counts counts;
        std::uint64_t sector = count_field(entry, key::sector);
        // Checked while still 64 bits wide; the cast below then loses nothing.
        if (sector < read.first_sector || sector > read.last_sector)
            throw line_error{"sector " + std::to_string(sector) + " is not in the run"};
        counts.sector = static_cast<std::uint32_t>(sector);
        counts.passes = count_field(entry, key::passes);
        counts.failed = count_field(entry, key::failed);
        counts.soft = optional_count(entry, key::soft).value_or(0);
        if (const json *codes = find(entry, key::codes)) {
            if (!codes->is_object())
                throw line_error{"a sector's " + quoted(key::codes) + " is no object"};
            // The object's keys are the codes in decimal and its values the passes. Tallies are
            // kept by text, so codes that share a text add up.
            for (const auto &[code, passes] : codes->items()) {
                std::optional<std::uint64_t> count = as_count(passes);
                // The failures with codes past the few a sector keeps.
                if (code == key::other_codes && count) {
                    counts.texts["other codes"] += *count;
                    continue;
                }
                unsigned number = 0;
                auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), number);
                // from_chars stops at the first character that is no digit, so the end has to be
                // the key's end: "8x" and an empty key are refused, as is 300 for being over a
                // byte.
                if (error != std::errc() || end != code.data() + code.size() || number > most_code || !count)
                    throw line_error{"a sector's " + quoted(key::codes) + " are not counts by code"};
                counts.texts[error_text(static_cast<std::uint16_t>(number))] += *count;
            }
        }
        counts.first_failure = stamp_field(entry, key::first_failure);
        counts.last_failure = stamp_field(entry, key::last_failure);
        snapshot.sectors.push_back(std::move(counts));
    }
    return snapshot;
}

// The passes that judged each sector, as runs of sectors of the read.
std::vector<sector_snapshot::judged_run> read_judged(const continuous_read &read, const json &judged)
{
    if (!judged.is_array())
        throw line_error{quoted(key::judged) + " is no list"};
    std::vector<sector_snapshot::judged_run> runs;
    for (const json &entry : judged) {
        std::optional<std::uint64_t> first, last, passes;
        // An entry of the wrong shape leaves all three empty, so it fails the same test as one
        // with a bad number in it.
        if (entry.is_array() && entry.size() == 3) {
            first = as_count(entry[0]);
            last = as_count(entry[1]);
            passes = as_count(entry[2]);
        }
        if (!first || !last || !passes)
            throw line_error{"a run of " + quoted(key::judged) + " is no [first, last, passes]"};
        if (*first > *last || *first < read.first_sector || *last > read.last_sector)
            throw line_error{"judged sectors " + std::to_string(*first) + " to " + std::to_string(*last) + " are not in the run"};
        // Compares with the passes that add_mark has just set from the same line: a run judged on
        // 12 passes is refused while the read has made 10.
        if (*passes > read.passes)
            throw line_error{"judged sectors " + std::to_string(*first) + " to " + std::to_string(*last) + " on " +
                             std::to_string(*passes) + " passes, of " + std::to_string(read.passes)};
        runs.push_back({static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*last), *passes});
    }
    return runs;
}

// Builds the whole read before the caller stores it, so a start line that throws leaves no
// half-made read behind. `number` is the line's place in the log, not the read's.
continuous_read read_start(const json &line, std::size_t number, bool columns)
{
    continuous_read read;
    read.line = number;
    read.start = event_time(line);
    // The zone comes only from the ISO stamp, even when the instant above came from the number,
    // which carries none. A stamp that cannot be parsed here leaves the zone as it was.
    if (const json *time = find(line, key::time); time && time->is_string())
        if (auto at = parse_log_time(time->get<std::string>()))
            read.zone_offset_s = at->zone_offset_s;
    std::string drive = string_field(line, key::drive);
    read.drive = drive.size() == 1 ? drive[0] : '?';
    read.path = string_field(line, key::path);
    std::uint64_t first = count_field(line, key::first_sector);
    // With no last sector given, the run is the one first sector.
    std::uint64_t last = optional_count(line, key::last_sector).value_or(first);
    // cf reads at most 100 sectors of a disk of at most 65535.
    if (last < first || last > log_bounds::last_sector || last - first >= log_bounds::most_run_sectors)
        throw line_error{"sectors " + std::to_string(first) + " to " + std::to_string(last) + " are no run cf reads"};
    read.first_sector = static_cast<std::uint32_t>(first);
    read.last_sector = static_cast<std::uint32_t>(last);
    // Both ends belong to the run: sectors 10 to 12 are 3.
    read.count = read.last_sector - read.first_sector + 1;
    // A run of no sectors names its first sector as its last.
    if (auto count = optional_count(line, key::sectors)) {
        // The count told must match the range, with one exception: 0 is taken where first and last
        // are the same, and then replaces the 1 worked out above.
        if (*count != read.count && !(*count == 0 && last == first))
            throw line_error{"a run of " + std::to_string(*count) + " sectors cannot be sectors " + std::to_string(first) +
                             " to " + std::to_string(last)};
        read.count = static_cast<std::uint32_t>(*count);
    }
    // The geometry may be missing, but once it is an object its cylinders, heads and sectors must
    // all be there and in range. Only the sector size may be left out.
    if (const json *shape = find(line, key::geometry); shape && shape->is_object()) {
        namespace bounds = log_bounds;
        read.shape.cylinders = static_cast<std::uint32_t>(geometry_field(*shape, key::cylinders, 1, bounds::most_cylinders));
        read.shape.heads = static_cast<std::uint32_t>(geometry_field(*shape, key::heads, 1, bounds::most_heads));
        read.shape.sectors = static_cast<std::uint32_t>(geometry_field(*shape, key::sectors, 1, bounds::most_track_sectors));
        if (find(*shape, key::sector_bytes))
            read.shape.sector_bytes = static_cast<std::uint32_t>(
                geometry_field(*shape, key::sector_bytes, bounds::least_sector_bytes, bounds::most_sector_bytes));
    }
    read.place = string_field(line, key::place);
    // A version may be a string or a bare number; dump() writes the number 3 as "3", so both
    // compare alike. From the format `totals_since` on, the read is marked as telling running
    // totals, which read_counts_line and read_delta ask about.
    if (const json *version = find(line, key::version))
        read.totals = compare_versions(version->is_string() ? version->get<std::string>() : version->dump(),
                                       std::to_string(log_format::totals_since)) >= 0;
    // Starts the clock that add_mark moves on, so a first line stamped before the start is drawn
    // at the start.
    read.end = read.start;
    read.sweep = std::make_unique<read_sweep>(read.start, read.zone_offset_s);
    read.sectors = std::make_unique<sector_sweep>(read.first_sector, read.last_sector, read.start, columns);
    return read;
}

// Passes so far at `at`, as a line of the read tells them.
void add_mark(continuous_read &read, wall_time at, std::uint64_t passes)
{
    // The same count again is fine, as when a heartbeat follows an outcome of the same pass; only
    // a step back is refused.
    if (passes < read.passes)
        throw line_error{"pass " + std::to_string(passes) + " comes after pass " + std::to_string(read.passes)};
    // A clock set back during the read moves no count back in time.
    at = std::max(at, read.end);
    read.sweep->mark(at, passes);
    read.passes = passes;
    read.end = at;
}

// The totals after pass `passes`: they go on from those before, and the
// passes since then hold the failed and soft ones.
void add_count_point(continuous_read &read, std::uint64_t passes, std::uint64_t failed, std::uint64_t soft)
{
    struct {
        std::uint64_t passes, failed, soft;
    } last{read.counted_passes, read.counted_failed, read.counted_soft};
    if (passes < last.passes)
        throw line_error{"the totals of pass " + std::to_string(passes) + " come after those of pass " + std::to_string(last.passes)};
    // The order of the tests matters, since the counts are unsigned: the first two keep the
    // differences from wrapping, and the third keeps the last one's right side from doing so.
    // After 10 passes with 2 failed and 1 soft, totals of 15, 4 and 4 fit: 5 new passes, 2 failed,
    // and 3 left for 3 soft. A soft total of 5 would be refused.
    if (failed < last.failed || soft < last.soft || failed - last.failed > passes - last.passes ||
        soft - last.soft > passes - last.passes - (failed - last.failed))
        throw line_error{"its totals do not follow from those of the lines before (fewer failed or soft passes, "
                         "or more than the passes since)"};
    // At an unchanged pass count the test above lets only the same failed and soft totals through,
    // so there is no new point to add.
    if (passes > last.passes) {
        read.counted_passes = passes;
        read.counted_failed = failed;
        read.counted_soft = soft;
        read.sweep->count_point(passes, failed, soft);
    }
}

// Failed passes by text, as a heartbeat or the stop lists them.
text_tally read_failures(const json &failures, std::uint64_t passes, std::uint64_t failed)
{
    // The entries must account for the failed passes exactly; both too many and too few are
    // refused. `passes` is only carried into the tally.
    if (!failures.is_array())
        throw line_error{quoted(key::failures) + " is no list"};
    text_tally tally{passes, failed, {}};
    std::uint64_t sum = 0;
    for (const json &entry : failures) {
        if (!entry.is_object())
            throw line_error{"a failure text's count is no object"};
        std::string text = string_field(entry, key::text);
        if (text.empty()) {
            const json *code = find(entry, key::code);
            text = code ? code_text(*code) : "Unknown error";
        }
        std::uint64_t n = count_field(entry, key::passes);
        // Compared with what is left rather than by adding first, so a huge count cannot overflow
        // the sum. With 5 failed and 3 listed so far, an entry of 3 is more than the 2 left. `sum`
        // thus stays at or under `failed`.
        if (n > failed - sum)
            throw line_error{"its failures add up to more than its failed passes"};
        sum += n;
        // Added rather than set, as two entries may end up with the same text, for example two
        // that name neither text nor code.
        tally.texts[text] += n;
    }
    if (sum != failed)
        throw line_error{"its failures add up to " + std::to_string(sum) + " of its " + std::to_string(failed) + " failed passes"};
    return tally;
}

// Checks the change, then feeds the totals, the mark and the change to the sweep in that order. A
// throw part-way leaves the read partly updated, which is of no matter because the reading stops
// there.
void read_outcome(continuous_read &read, const json &line)
{
    struct {
        wall_time at;
        std::uint64_t pass;
        pass_kind kind;
        std::string text;
    } change{event_time(line), 0, pass_kind::good, {}};
    change.pass = count_field(line, key::pass);
    std::optional<pass_kind> kind = log_format::outcome_named(string_field(line, key::outcome));
    if (!kind)
        throw line_error{"the outcome is neither good, soft nor failed"};
    change.kind = *kind;
    // Only a failed pass carries a text: the line's own, else the one for its code, else "Unknown
    // error".
    if (change.kind == pass_kind::failed) {
        change.text = string_field(line, key::text);
        if (change.text.empty()) {
            const json *code = find(line, key::code);
            change.text = code ? code_text(*code) : "Unknown error";
        }
    }
    // Passes with an outcome line must rise strictly, so a second outcome for the same pass is
    // refused. any_change lets the first one through, whatever its pass.
    if (read.any_change && change.pass <= read.last_change_pass)
        throw line_error{"pass " + std::to_string(change.pass) + " comes after pass " + std::to_string(read.last_change_pass)};
    if (find(line, key::tries))
        read.tries_known = true;
    (void)optional_count(line, key::changes_since_last); // a count, where it is there
    if (find(line, key::failed)) {
        // The totals after this pass, and so those after the one before it.
        read.totals = true;
        std::uint64_t failed = count_field(line, key::failed), soft = optional_count(line, key::soft).value_or(0);
        // Each is 1 or 0: what this pass itself adds to the totals, so that taking it off gives
        // the totals before it.
        std::uint64_t own_failed = change.kind == pass_kind::failed, own_soft = change.kind == pass_kind::soft;
        // Keeps the subtractions below from wrapping under zero.
        if (failed < own_failed || soft < own_soft || change.pass == 0)
            throw line_error{"its totals leave out its own pass"};
        // Two points pin the change to its own pass. If pass 20 fails and the totals say 3 failed
        // and 1 soft, then pass 19 had 2 and 1, and the third failure lies at pass 20 and not
        // somewhere since the last totals. Where totals for pass 20 are already known, the earlier
        // point is left out, as add_count_point refuses to go back.
        if (change.pass - 1 >= read.counted_passes)
            add_count_point(read, change.pass - 1, failed - own_failed, soft - own_soft);
        add_count_point(read, change.pass, failed, soft);
    }
    // Passes count from 1: pass 0 would be a failure of no pass.
    if (change.pass == 0)
        throw line_error{"an outcome of pass 0, before any pass"};
    // Comes before the change so that a pass count running backwards throws before the sweep is
    // given the outcome.
    add_mark(read, change.at, change.pass);
    read.sweep->change(change.pass, change.kind, change.text);
    read.any_change = true;
    read.last_change_pass = change.pass;
}

// A heartbeat or a stop: the counts so far.
void read_counts_line(continuous_read &read, const json &line)
{
    wall_time at = event_time(line);
    std::uint64_t passes = count_field(line, key::passes);
    // The totals count only in a read known to tell them, by its format version or by an earlier
    // outcome line that had them. Otherwise they and the failure list and longest good run beside
    // them are passed over.
    if (read.totals && find(line, key::failed)) {
        std::uint64_t failed = count_field(line, key::failed);
        add_count_point(read, passes, failed, optional_count(line, key::soft).value_or(0));
        if (const json *failures = find(line, key::failures))
            read.sweep->failures_told(read_failures(*failures, passes, failed));
        if (auto longest = optional_count(line, key::longest_good_run))
            read.sweep->longest_good_run(*longest);
    }
    // Has to come before the sector part below: read_snapshot and read_judged work with the end
    // time and pass count set here.
    add_mark(read, at, passes);
    // That the field is there at all shows soft passes were told apart, even when its count is 0.
    if (find(line, key::soft))
        read.tries_known = true;
    if (auto soft_sectors = optional_count(line, key::soft_sector_passes)) {
        if (*soft_sectors > passes)
            throw line_error{quoted(key::soft_sector_passes) + " is more than its passes"};
        read.soft_sector_passes = soft_sectors;
    }
    // A list of sector counts here; on a start line the same key holds the number of sectors.
    // Anything but a list is passed over, and the judged runs with it, as they belong to the
    // snapshot.
    if (const json *sectors = find(line, key::sectors); sectors && sectors->is_array()) {
        read.sector_soft_known = true;
        sector_snapshot snapshot = read_snapshot(read, *sectors);
        if (const json *judged = find(line, key::judged))
            snapshot.judged = read_judged(read, *judged);
        read.sectors->add(snapshot);
    }
}

// A delta: the running totals, and how much each sector judged since the
// delta before grew.
void read_delta(continuous_read &read, const json &line)
{
    wall_time at = event_time(line);
    std::uint64_t passes = count_field(line, key::passes);
    if (read.totals && find(line, key::failed))
        add_count_point(read, passes, count_field(line, key::failed), optional_count(line, key::soft).value_or(0));
    const json *since = find(line, key::since);
    // Unlike a line's own time, this has no ISO stamp to fall back on: a missing number is an
    // error. The bounds are those of event_time.
    if (!since || !since->is_number() || !(since->get<double>() >= 0 && since->get<double>() < 7.3e9))
        throw line_error{quoted(key::since) + " is no time"};
    std::chrono::duration<double> since_epoch(since->get<double>());
    wall_time from(std::chrono::nanoseconds(std::llround(since_epoch / std::chrono::nanoseconds(1))));
    const json *changed = find(line, key::changed);
    if (!changed || !changed->is_array())
        throw line_error{quoted(key::changed) + " is no list"};
    // Filled and checked in full before the sectors get any of it, so they are not given part of a
    // delta.
    std::vector<sector_counts> grown;
    for (const json &entry : *changed) {
        std::optional<std::uint64_t> sector, judged, failed, soft;
        if (entry.is_array() && entry.size() == 4) {
            sector = as_count(entry[0]);
            judged = as_count(entry[1]);
            failed = as_count(entry[2]);
            soft = as_count(entry[3]);
        }
        if (!sector || !judged || !failed || !soft)
            throw line_error{"a sector of " + quoted(key::changed) + " is no [sector, passes, failed, soft]"};
        if (*sector < read.first_sector || *sector > read.last_sector)
            throw line_error{"sector " + std::to_string(*sector) + " is not in the run"};
        // Failed and soft passes together may not exceed those judged, tested without adding them
        // up: of 5 judged with 2 failed, 3 can be soft, so 4 is refused. The first test keeps the
        // subtraction from wrapping.
        if (*failed > *judged || *soft > *judged - *failed)
            throw line_error{"sector " + std::to_string(*sector) + " grew by more failed and soft passes than passes"};
        sector_counts counts;
        counts.sector = static_cast<std::uint32_t>(*sector);
        counts.passes = *judged;
        counts.failed = *failed;
        counts.soft = *soft;
        grown.push_back(std::move(counts));
    }
    // Sets read.end to this line's time, which is the end of the column added next.
    add_mark(read, at, passes);
    // A clock set back moves no column back in time.
    read.sectors->add_delta(std::min(from, read.end), read.end, grown);
}

std::string line_name(const std::string &kind) { return (kind == event::outcome ? "an " : "a ") + kind + " line"; }

// Holds the reads and scans of one log and sends each line to the right one. They are found by
// index and not by pointer, because a later start may move the vectors' contents. The sink is only
// referred to and must outlive the parser; it gets a read or scan at its stop line, or from
// finish().
class log_parser {
public:
    log_parser(const std::string &name, const std::string &known_version, read_sink &sink, bool columns)
        : name_(name), known_version_(known_version), sink_(sink), columns_(columns)
    {
    }

    // False, with `error` set, when the line stops the reading.  The one
    // place each line's event goes to its read.
    bool take(std::string_view text, std::size_t number, bool cut_short, reader_outcome &out)
    {
        // This and the nesting check come before the parse, so no tree is built for a line that is
        // refused anyway. A line of exactly the limit is already too long.
        if (text.size() >= log_bounds::longest_line) {
            fail(out, number, "longer than any line cf writes (" + std::to_string(log_bounds::longest_line) + " bytes)");
            return false;
        }
        if (!nests_within(text, log_bounds::most_nesting)) {
            fail(out, number, "nested deeper than any line cf writes (" + std::to_string(log_bounds::most_nesting) + " levels)");
            return false;
        }
        // The last argument turns exceptions off: bad JSON comes back as a discarded value.
        json line = json::parse(text.begin(), text.end(), nullptr, false);
        if (line.is_discarded()) {
            // Returns false with a note but no error, so the reads so far are still handed on at
            // the end. A last line that lacks only its newline parses and is taken like the
            // others.
            if (cut_short && any_start()) {
                out.note = name_ + ": line " + std::to_string(number) + " is cut short (the log ends inside it); left out";
                return false;
            }
            if (!any_start())
                out.error = name_ + ": not a cf log: line " + std::to_string(number) + " is not JSON";
            else
                out.error = name_ + ": line " + std::to_string(number) + " is not JSON";
            return false;
        }
        try {
            const json *name = line.is_object() ? find(line, key::event) : nullptr;
            if (!name || !name->is_string())
                throw line_error{"no cf event"};
            std::string kind = name->get<std::string>();
            std::string run = run_of(line);
            if (is_scan_event(kind)) {
                take_scan(kind, line, number, run);
                return true;
            }
            if (kind == event::start) {
                // Looked at before the other fields, so a newer format is reported as such and not
                // as some field that cannot be read.
                check_version(line);
                // Always a new read: a log may hold several whole logs one after another.
                reads_.push_back(read_start(line, number, columns_));
                // A second start of the same run takes over its later lines. An earlier read of
                // that run with no stop line stays open until finish().
                read_of_run_[run] = reads_.size() - 1;
                return true;
            }
            bool known = kind == event::outcome || kind == event::delta || kind == event::heartbeat || kind == event::stop;
            // An unknown event is passed over only once a start has shown this to be a cf log;
            // before that it counts as a sign that it is none.
            if (!known && !any_start())
                throw line_error{"no cf event"};
            if (!known)
                return true; // an event of a later cf that this one does not draw
            // Still possible after a scan's start, as any_start() counts scans too.
            if (reads_.empty())
                throw line_error{line_name(kind) + " before any start line"};
            auto of_run = read_of_run_.find(run);
            if (of_run == read_of_run_.end())
                throw line_error{line_name(kind) + " of a run with no start line before it"};
            continuous_read &read = reads_[of_run->second];
            if (read.stopped)
                throw line_error{line_name(kind) + " after the read's stop line"};
            if (kind == event::outcome) {
                read_outcome(read, line);
            } else if (kind == event::delta) {
                read_delta(read, line);
            } else {
                read_counts_line(read, line);
                if (kind == event::stop) {
                    // Set before the read is handed on, so the sink sees it as stopped; the flag
                    // left here makes later lines of the run an error until a new start.
                    read.stopped = true;
                    read.stopped_by = string_field(line, key::by);
                    end_read(of_run->second);
                }
            }
            return true;
        } catch (const line_error &e) {
            fail(out, number, e.why);
        } catch (const scan_line_error &e) {
            fail(out, number, e.why);
        } catch (const newer_log &e) {
            // Written here and not by fail(), which would call the log no cf log when this is its
            // first start.
            out.error = name_ + ": line " + std::to_string(number) + ": " + e.why;
        } catch (const json::exception &e) {
            fail(out, number, std::string("unreadable (") + e.what() + ")");
        }
        return false;
    }

    // The log ended: the reads with no stop line end with it.
    void finish(reader_outcome &out)
    {
        // A read that still has its sweep has not been handed on, since end_read drops it. These
        // go out in start order, after those that stopped earlier.
        for (std::size_t i = 0; i < reads_.size(); ++i)
            if (reads_[i].sweep)
                end_read(i);
        for (scan_run &scan : scans_)
            if (!scan.stopped)
                sink_.scan_ended(scan);
        out.reads = reads_.size();
        out.scans = scans_.size();
    }

    bool any_read() const { return any_start(); }

private:
    // Decides the wording of errors and whether a cut last line is forgiven. A start line that was
    // refused does not count, since it was not stored.
    bool any_start() const { return !reads_.empty() || !scans_.empty(); }

    // A scan's line: a start begins a scan of its run, the others go to the
    // scan its run started last.
    void take_scan(const std::string &kind, const json &line, std::size_t number, const std::string &run)
    {
        // Read first, so every scan line needs a time, whichever event it is.
        wall_time at = event_time(line);
        if (kind == event::scan_start) {
            check_version(line);
            long zone = 0;
            if (const json *time = find(line, key::time); time && time->is_string())
                if (auto stamp = parse_log_time(time->get<std::string>()))
                    zone = stamp->zone_offset_s;
            scans_.push_back(scan_run_start(line, number, at, zone));
            scan_of_run_[run] = scans_.size() - 1;
            return;
        }
        auto of_run = scan_of_run_.find(run);
        if (of_run == scan_of_run_.end())
            throw line_error{"a " + kind + " line of a run with no scan_start line before it"};
        scan_run &scan = scans_[of_run->second];
        scan_run_line(scan, kind, line, at);
        // Handed on at once; finish() then skips it by the same flag.
        if (scan.stopped)
            sink_.scan_ended(scan);
    }

    // The sweep is closed before the sink draws on it. The sink may move the read away, and the
    // number it gets counts from 1, so index 0 is read 1. Dropping the sweep afterwards frees it
    // whatever the sink did, and marks the read as handed on.
    void end_read(std::size_t index)
    {
        continuous_read &read = reads_[index];
        read.sweep->finish();
        sink_.read_ended(index + 1, read);
        read.sweep.reset();
        read.sectors.reset();
    }

    // The run of cf that wrote the line; "" for a log written before lines told it.
    static std::string run_of(const json &line)
    {
        const json *run = find(line, key::run);
        if (run && !run->is_string())
            throw line_error{quoted(key::run) + " is no run of cf"};
        return run ? run->get<std::string>() : std::string();
    }

    void check_version(const json &line)
    {
        const json *version = find(line, key::version);
        if (!version)
            return; // the first format, written before the version was
        std::string text = version->is_string() ? version->get<std::string>() : version->dump();
        // An equal or older version goes through; against a known 1.2, a log of 1.3 is refused.
        if (compare_versions(text, known_version_) > 0)
            throw newer_log{"log format " + text + ", newer than this cf reads (" + known_version_ + ")"};
    }

    // With no start accepted yet, the trouble is taken to mean that the file is something else,
    // and the message says so.
    void fail(reader_outcome &out, std::size_t number, const std::string &why) const
    {
        if (!any_start())
            out.error = name_ + ": not a cf log: line " + std::to_string(number) + ": " + why;
        else
            out.error = name_ + ": line " + std::to_string(number) + ": " + why;
    }

    std::string name_;
    std::string known_version_;
    read_sink &sink_;
    // Passed on to each read's sector_sweep.
    bool columns_;
    // Each read's state: while it runs, its sweep; after its stop, what tells it stopped.
    std::vector<continuous_read> reads_;
    // The read that each run's lines go on to: that of its latest start line.
    std::map<std::string, std::size_t> read_of_run_;
    // The scans, and the one each run's scan lines go on to.
    std::vector<scan_run> scans_;
    // Separate from read_of_run_, so one run may have a read and a scan open side by side.
    std::map<std::string, std::size_t> scan_of_run_;
};

// The log's bytes as they come, line by line: a line is held until its
// newline, in a buffer that grows to the longest line cf writes and no
// further; a longer one goes to the parser cut at that length, to be refused.
class line_splitter {
public:
    // Both are held by reference and must outlive the splitter.
    line_splitter(log_parser &parser, reader_outcome &out) : parser_(parser), out_(out) {}

    // False once the reading stops.
    bool feed(const char *data, std::size_t size)
    {
        while (size > 0) {
            const char *newline = static_cast<const char *>(std::memchr(data, '\n', size));
            std::size_t part = newline ? static_cast<std::size_t>(newline - data) : size;
            // At least 1 here: the held line only grows by parts shorter than the room left.
            std::size_t room = log_bounds::line_buffer_cap - line_.size();
            // The line fills the buffer before its newline, so it is cut there and the reading
            // ends, whatever the parser answers.
            if (part >= room) {
                line_.append(data, room);
                parser_.take(line_, ++number_, false, out_);
                return false;
            }
            if (newline && line_.empty()) {
                // The whole line is in the bytes at hand: parsed where it lies.
                if (!parser_.take(std::string_view(data, part), ++number_, false, out_))
                    return false;
            } else if (newline) {
                line_.append(data, part);
                if (!parser_.take(line_, ++number_, false, out_))
                    return false;
                line_.clear();
            } else {
                // No newline in what is left: held until the next feed() or finish().
                line_.append(data, part);
                return true;
            }
            // Steps over the newline too. From "ab\ncd" the part is 2 long, so 3 bytes go and "cd"
            // is left.
            data += part + 1;
            size -= part + 1;
        }
        return true;
    }

    // The end of the log: a last line with no newline is cut short.
    bool finish()
    {
        // Empty when the log ended with a newline, so there is no cut line to deal with.
        if (line_.empty())
            return true;
        return parser_.take(line_, ++number_, true, out_);
    }

private:
    log_parser &parser_;
    reader_outcome &out_;
    std::string line_;
    std::size_t number_ = 0;
};

} // namespace

// Compares part by part as numbers, not as text, giving -1, 0 or 1: "1.10" comes after "1.9". A
// part that one side lacks counts as 0, so "1.2" equals "1.2.0".
int compare_versions(const std::string &a, const std::string &b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // Reads one number and moves `at` past its dot, or to the end when something else follows.
        // Either way it moves on, so the loop ends.
        auto part = [](const std::string &s, std::size_t &at) {
            unsigned long long value = 0;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9')
                value = value * 10 + static_cast<unsigned>(s[at++] - '0');
            // Only dotted numbers count: "1.3-rc1" is 1.3.
            if (at < s.size() && s[at] == '.')
                ++at;
            else
                at = s.size();
            return value;
        };
        unsigned long long x = part(a, i), y = part(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

namespace {

// The reading's end: every read that is still open handed on, or the reason the log is no cf log.
reader_outcome ended(log_parser &parser, reader_outcome out, const std::string &name)
{
    // After an error the open reads are kept from the sink; those that stopped before it have been
    // handed on already.
    if (!out.error)
        parser.finish(out);
    if (!out.error && !parser.any_read())
        out.error = name + ": not a cf log: no start line";
    return out;
}

} // namespace

reader_outcome read_log_from_text(const std::string &text, const std::string &name, const std::string &known_version,
                                  read_sink &sink, bool columns)
{
    reader_outcome out;
    if (text.empty()) {
        out.error = name + ": empty, not a cf log";
        return out;
    }
    log_parser parser(name, known_version, sink, columns);
    line_splitter lines(parser, out);
    // Once feed() returns false the outcome is settled, and a held rest must not be parsed on top
    // of it.
    if (lines.feed(text.data(), text.size()))
        lines.finish();
    return ended(parser, std::move(out), name);
}

reader_outcome read_log(const std::string &path, const std::string &known_version, read_sink &sink, bool columns)
{
    reader_outcome out;
    // Looked at before it is opened: opening a device can do things (a tape rewinds).
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        out.error = path + ": " + std::strerror(errno);
        return out;
    }
    auto unfit = [](const struct stat &s) -> problem {
        if (S_ISDIR(s.st_mode))
            return "a directory, not a cf log";
        if (!S_ISREG(s.st_mode))
            return "a device or a pipe, not a cf log";
        return {};
    };
    if (problem not_a_log = unfit(info)) {
        out.error = path + ": " + not_a_log.why;
        return out;
    }
    // O_NONBLOCK keeps the open from waiting should the path have become a pipe since the look
    // above, O_NOCTTY keeps a terminal from becoming the process's own, and O_CLOEXEC keeps the
    // descriptor from programs started later.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        out.error = path + ": " + std::strerror(errno);
        return out;
    }
    // Asked again of the opened file itself, since the path may have come to name something else
    // after the first look.
    problem unread = fstat(fd, &info) != 0 ? problem(std::strerror(errno)) : unfit(info);
    log_parser parser(path, known_version, sink, columns);
    line_splitter lines(parser, out);
    char buffer[1 << 16];
    std::size_t total = 0;
    bool read_on = true;
    while (!unread && read_on) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal broke off the read before any bytes came; it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            unread = std::strerror(errno);
        if (n <= 0)
            break;
        total += static_cast<std::size_t>(n);
        read_on = lines.feed(buffer, static_cast<std::size_t>(n));
    }
    // The one close for all the ways out of the loop. The reason for a failed read is already in
    // `unread`, so a changed errno does no harm.
    close(fd);
    // A failed read outranks what the parser found: its message replaces any set so far, and the
    // open reads are not handed on.
    if (unread) {
        out.error = path + ": " + unread.why;
        return out;
    }
    if (total == 0) {
        out.error = path + ": empty, not a cf log";
        return out;
    }
    if (read_on)
        lines.finish();
    return ended(parser, std::move(out), path);
}

} // namespace linux_layer
