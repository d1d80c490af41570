/*
 * Turns the JSON lines of one scan into a scan_run, throwing scan_line_error at the first thing in
 * a line that does not hold. is_scan_event tells a scan's lines from others, scan_run_start makes
 * the run, and scan_run_line takes the later lines in log order. Both go through read_position,
 * which checks a line's counts against the scan's range and, after the start line, against
 * run.latest. That line's counts then become run.latest, so the order of the calls is part of the
 * check.
 */
#include "review/scan_run_reader.h"

#include "reports/log_format.h"
#include "review/log_bounds.h"
#include "review/log_values.h"
#include "text/printable.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace linux_layer {

namespace {

using json = nlohmann::json;
namespace event = log_format::event;
namespace key = log_format::key;

// The writer's stop names at most this many failing runs.
constexpr std::size_t most_failing_runs = 1000;
// Keeps the cast to the 8-bit scan_failing_run::code from cutting a larger number short.
constexpr std::uint64_t most_code = 255;
// A scan's own seconds: below about 30,000 years.
constexpr double most_seconds = 1e12;

// Does not return, so the code after a failed check may use the value it checked, such as an
// optional, without a test of its own.
[[noreturn]] void refuse(const std::string &why) { throw scan_line_error{why}; }

// A missing key and a value that as_count does not take are refused alike, with the same message.
std::uint64_t count_field(const json &object, const char *name)
{
    const json *value = find(object, name);
    std::optional<std::uint64_t> count = value ? as_count(*value) : std::nullopt;
    if (!count)
        refuse("no count " + quoted(name));
    return *count;
}

// A text for the terminal: what printable.h would escape becomes '?'.
std::string string_field(const json &object, const char *name, bool required = false)
{
    // A missing key gives an empty text unless `required`; a value of another type is refused
    // either way. A required text may still be empty, as the check is for the key.
    const json *value = find(object, name);
    if (value && !value->is_string())
        refuse(quoted(name) + " is no text");
    if (!value && required)
        refuse("no " + quoted(name));
    return shown_text(value ? value->get<std::string>() : std::string());
}

// Both bounds are inclusive. `most` must fit in 32 bits, or the cast at the end would lose the
// high part.
std::uint32_t geometry_field(const json &shape, const char *name, std::uint64_t least, std::uint64_t most)
{
    std::uint64_t value = count_field(shape, name);
    if (value < least || value > most)
        refuse("the geometry's " + quoted(name) + " is " + std::to_string(value) + ", not from " + std::to_string(least) +
               " to " + std::to_string(most));
    return static_cast<std::uint32_t>(value);
}

// The counts every scan line carries, checked against the range and the line before.
scan_position read_position(const scan_run &run, const json &line, const scan_position *before)
{
    scan_position now;
    now.pass = count_field(line, key::pass);
    now.next = count_field(line, key::position);
    now.done = count_field(line, key::done);
    now.totals = {count_field(line, key::read), count_field(line, key::soft), count_field(line, key::failed),
                  count_field(line, key::unread)};
    const json *seconds = find(line, key::seconds);
    // Written as the negation of "in range", so that a value that compares false with everything,
    // a NaN, is refused too. The upper bound also keeps the milliseconds below, at most about
    // 1e15, well within 64 bits.
    if (!seconds || !seconds->is_number() || !(seconds->get<double>() >= 0 && seconds->get<double>() < most_seconds))
        refuse("no count of seconds " + quoted(key::seconds));
    // Rounded to the nearest millisecond: 12.3456 seconds become 12346.
    now.elapsed_ms = static_cast<std::uint64_t>(seconds->get<double>() * 1000 + 0.5);
    // `pass` counts from 1 and names the pass under way, so it stays above the passes done: pass 3
    // goes with at most 2 done.
    if (now.pass == 0 || now.done >= now.pass)
        refuse("pass " + std::to_string(now.pass) + " with " + std::to_string(now.done) + " passes done");
    // `next` may equal the end of the range, one past its last sector. The sum cannot overflow, as
    // scan_run_start has checked that the range ends within the medium.
    if (now.next < run.first || now.next > run.first + run.count)
        refuse("position " + std::to_string(now.next) + " is not in the scan's range");
    const scan_sector_totals &t = now.totals;
    // Each count is at most the range, so their sum cannot overflow.
    if (t.read > run.count || t.soft > run.count || t.failed > run.count || t.unread > run.count ||
        t.read + t.soft + t.failed + t.unread != run.count)
        refuse("its sectors by verdict do not add up to the scan's " + std::to_string(run.count));
    if (before) {
        // Within one pass the position may stay or go forward; a later pass may start again from a
        // lower sector. After pass 2 at sector 500, pass 2 at 500 and pass 3 at 0 are taken, pass
        // 2 at 499 is refused.
        bool behind = now.pass < before->pass || (now.pass == before->pass && now.next < before->next);
        if (behind || now.done < before->done)
            refuse("pass " + std::to_string(now.pass) + " at sector " + std::to_string(now.next) + " comes after pass " +
                   std::to_string(before->pass) + " at sector " + std::to_string(before->next));
        // Failed may only grow and unread only shrink from line to line. Read and soft are not
        // compared with the line before, so either may fall, as when a soft sector later counts as
        // failed.
        if (now.totals.failed < before->totals.failed || now.totals.unread > before->totals.unread)
            refuse("its totals do not follow from those of the line before (fewer failed or more unread sectors)");
        if (now.elapsed_ms < before->elapsed_ms)
            refuse(quoted(key::seconds) + " go back");
    }
    return now;
}

// The sectors an outcome names, within its read and in order.
std::vector<std::uint64_t> sector_list(const json &line, const char *name, std::uint64_t first, std::uint64_t count)
{
    // An empty list is taken; a missing one is refused, so an outcome line must carry both of its
    // lists.
    const json *list = find(line, name);
    if (!list || !list->is_array())
        refuse("no list " + quoted(name));
    std::vector<std::uint64_t> sectors;
    for (const json &entry : *list) {
        std::optional<std::uint64_t> sector = as_count(entry);
        // For a read of 8 sectors from 40, sector 47 is taken and 48 refused. The test against
        // `first` comes before the subtraction, which would otherwise wrap.
        if (!sector || *sector < first || *sector - first >= count)
            refuse("a sector of " + quoted(name) + " is not one of its read's");
        // Strictly rising, so a duplicate is refused as well; read_outcome's binary search relies
        // on this order.
        if (!sectors.empty() && *sector <= sectors.back())
            refuse("the sectors of " + quoted(name) + " are not in order");
        sectors.push_back(*sector);
    }
    return sectors;
}

// The limit holds for both maps together, and a sector named both failed and soft on different
// lines takes a place in each. Once the limit is reached, sectors already kept are still counted,
// while a new one adds to named_left_out at each naming, so that total counts names and not
// distinct sectors.
void name_sectors(scan_run &run, std::map<std::uint64_t, std::uint64_t> &named, const std::vector<std::uint64_t> &sectors)
{
    for (std::uint64_t sector : sectors) {
        auto it = named.find(sector);
        if (it != named.end())
            ++it->second;
        else if (run.named_failed.size() + run.named_soft.size() < most_named_sectors)
            named.emplace(sector, 1);
        else
            ++run.named_left_out;
    }
}

// Checks the whole line before it changes the run, so a refused outcome leaves no names behind.
// The count of changes must be present but is not kept.
void read_outcome(scan_run &run, const json &line)
{
    std::uint64_t first = count_field(line, key::first_sector), count = count_field(line, key::sectors);
    // The tests run from left to right so that no subtraction wraps: `first` is known to lie in
    // the range before the sectors left after it are worked out. In a range of 100 sectors from
    // 100, a read of 10 from 195 is refused, as 5 are left.
    if (count == 0 || first < run.first || first - run.first >= run.count || count > run.first + run.count - first)
        refuse("its read, " + std::to_string(count) + " sectors from " + std::to_string(first) +
               ", is not in the scan's range");
    std::vector<std::uint64_t> failed = sector_list(line, key::failed_sectors, first, count);
    std::vector<std::uint64_t> soft = sector_list(line, key::soft_sectors, first, count);
    for (std::uint64_t sector : soft)
        if (std::binary_search(failed.begin(), failed.end(), sector))
            refuse("sector " + std::to_string(sector) + " both failed and soft");
    (void)count_field(line, key::changes_since_last);
    // Failed before soft, so that failed sectors get the last free places when one line fills the
    // limit.
    name_sectors(run, run.named_failed, failed);
    name_sectors(run, run.named_soft, soft);
}

// Needs run.latest to hold the stop line's own counts already, as the runs are checked against its
// pass and its failed total.
void read_stop(scan_run &run, const json &line)
{
    run.stopped_by = string_field(line, key::by, true);
    const json *list = find(line, key::failing);
    if (!list || !list->is_array())
        refuse("no list " + quoted(key::failing));
    if (list->size() > most_failing_runs)
        refuse("more than the " + std::to_string(most_failing_runs) + " failing runs cf names");
    std::uint64_t sum = 0;
    for (const json &entry : *list) {
        std::optional<std::uint64_t> numbers[4];
        if (entry.is_array() && entry.size() == 4)
            for (std::size_t i = 0; i < 4; ++i)
                numbers[i] = as_count(entry[i]);
        // An entry that is no array of four leaves all the numbers unset and so is refused here,
        // together with one whose members are no counts.
        if (!numbers[0] || !numbers[1] || !numbers[2] || !numbers[3])
            refuse("a failing run is no [FIRST, COUNT, FAILED, LAST_CODE]");
        scan_failing_run r{*numbers[0], *numbers[1], *numbers[2], 0};
        if (r.count == 0 || r.first < run.first || r.first - run.first >= run.count ||
            r.count > run.first + run.count - r.first)
            refuse("the failing run from sector " + std::to_string(r.first) + " is not in the scan's range");
        // Runs may touch but not overlap: after 5 sectors from 100, a run from 105 is taken and
        // one from 104 refused. As they are disjoint and within the range, `sum` stays at or below
        // run.count.
        if (!run.failing.empty() && r.first < run.failing.back().first + run.failing.back().count)
            refuse("the failing runs overlap or are not in order");
        // A sector can fail at most once a pass, the one under way included.
        if (r.failed == 0 || r.failed > run.latest.pass)
            refuse("the failing run from sector " + std::to_string(r.first) + " failed " + std::to_string(r.failed) +
                   " times in " + std::to_string(run.latest.pass) + " passes");
        if (*numbers[3] > most_code)
            refuse("a failing run's code is no DOS code (0 to 255)");
        r.code = static_cast<std::uint8_t>(*numbers[3]);
        sum += r.count;
        run.failing.push_back(r);
    }
    run.failing_runs = count_field(line, key::failing_runs);
    run.failing_total = count_field(line, key::failing_total);
    bool whole = run.failing.size() == run.failing_runs;
    // The list may be shorter than failing_runs, so `sum` is then only a lower bound: 1,000 runs
    // named of 1,200, with 1,500 sectors in them, need a total of at least 1,500. With all the
    // runs named the total must equal `sum`. In both cases it must equal the failed count of the
    // line.
    if (run.failing_runs < run.failing.size() || run.failing_total < sum || (whole && run.failing_total != sum) ||
        run.failing_total != run.latest.totals.failed)
        refuse("its failing runs do not add up to " + quoted(key::failing_runs) + ", " + quoted(key::failing_total) +
               " and its failed sectors");
}

} // namespace

bool is_scan_event(const std::string &name)
{
    return name == event::scan_start || name == event::scan_outcome || name == event::scan_heartbeat ||
           name == event::scan_pass || name == event::scan_stop;
}

scan_run scan_run_start(const json &line, std::size_t number, wall_time at, long zone_offset_s)
{
    scan_run run;
    run.line = number;
    run.start = run.end = at;
    run.zone_offset_s = zone_offset_s;
    std::string drive = string_field(line, key::drive);
    // A missing drive, or a text that is not one character long, is shown as '?' and not refused.
    run.drive = drive.size() == 1 ? drive[0] : '?';
    run.path = string_field(line, key::path);
    run.first = count_field(line, key::first_sector);
    run.count = count_field(line, key::sectors);
    run.medium_sectors = count_field(line, key::medium_sectors);
    // Compared by subtraction, so that a huge count cannot overflow past the check. On a medium of
    // 1,000 sectors, 100 from 900 is a range and 101 is not.
    if (run.count == 0 || run.first >= run.medium_sectors || run.count > run.medium_sectors - run.first)
        refuse(std::to_string(run.count) + " sectors from " + std::to_string(run.first) + " are no range of a medium of " +
               std::to_string(run.medium_sectors));
    // Optional: without it the shape keeps its defaults. Once given, cylinders, heads and sectors
    // are required, while sector_bytes may be left out.
    if (const json *shape = find(line, key::geometry)) {
        if (!shape->is_object())
            refuse(quoted(key::geometry) + " is no object");
        namespace bounds = log_bounds;
        run.shape.cylinders = geometry_field(*shape, key::cylinders, 1, bounds::most_cylinders);
        run.shape.heads = geometry_field(*shape, key::heads, 1, bounds::most_heads);
        run.shape.sectors = geometry_field(*shape, key::sectors, 1, bounds::most_track_sectors);
        if (find(*shape, key::sector_bytes))
            run.shape.sector_bytes =
                geometry_field(*shape, key::sector_bytes, bounds::least_sector_bytes, bounds::most_sector_bytes);
    }
    run.serial = string_field(line, key::serial);
    run.sector0 = string_field(line, key::sector0);
    // Lowercase digits only; an empty or missing value passes as none.
    if (!run.sector0.empty() &&
        (run.sector0.size() != 16 || run.sector0.find_first_not_of("0123456789abcdef") != std::string::npos))
        refuse(quoted(key::sector0) + " is no hash of 16 hex digits");
    if (find(line, key::passes)) {
        run.passes_asked = count_field(line, key::passes);
        if (*run.passes_asked == 0)
            refuse("a scan of 0 passes");
    }
    // Comes after first and count are set, as read_position checks against them. There is no line
    // before to compare with, so a start line may carry counts of passes already done.
    run.latest = read_position(run, line, nullptr);
    run.latest_from = event::scan_start;
    return run;
}

// A heartbeat has no branch of its own: it just brings the latest counts and the end time up to
// date.
void scan_run_line(scan_run &run, const std::string &name, const json &line, wall_time at)
{
    if (run.stopped)
        refuse("a " + name + " line after the scan's stop line");
    scan_position now = read_position(run, line, &run.latest);
    if (name == event::scan_outcome) {
        read_outcome(run, line);
    } else if (name == event::scan_pass) {
        std::uint64_t pass = count_field(line, key::passes);
        // The pass that ended must be the last one done, and later than the last end kept, so that
        // no pass is listed twice there.
        if (pass != now.done || (!run.pass_ends.empty() && pass <= run.pass_ends.back().pass) || pass == 0)
            refuse("the end of pass " + std::to_string(pass) + " with " + std::to_string(now.done) + " passes done");
        // Keeps the first lines and counts the rest. The time is never earlier than run.end, so a
        // clock set back does not make a pass end before the line that came before it.
        if (run.pass_ends.size() < most_scan_pass_lines)
            run.pass_ends.push_back({pass, std::max(at, run.end), now});
        else
            ++run.pass_ends_left_out;
    }
    // Set before read_stop, which reads run.latest; moved below it, the stop would be checked
    // against the counts of the line before.
    run.latest = now;
    run.latest_from = name;
    run.end = std::max(at, run.end);
    if (name == event::scan_stop) {
        read_stop(run, line);
        // Set last, so a stop line that is refused does not mark the run as stopped.
        run.stopped = true;
    }
}

} // namespace linux_layer
