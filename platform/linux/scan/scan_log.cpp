/*
 * Writes a scan's course to the run log, one JSON object a line. scan_log_start() must come first
 * and does nothing unless logging is on; until it has run, and once scan_log_stop() has begun, the
 * other calls return at once. In between, the scan reports its reads, tracks and passes, and
 * nearly every line carries the same running totals from add_totals(). The state is static and of
 * fixed size, and is shared by all these functions without a lock.
 */
#include "scan/scan_log.h"

#include "reports/log_fields.h"
#include "reports/log_format.h"
#include "reports/log_output.h"
#include "reports/run_log.h"
#include "scan/scan_summary.h"

#include <algorithm>
#include <chrono>

namespace linux_layer {

namespace {

namespace event = log_format::event;
namespace key = log_format::key;

using namespace std::chrono_literals;

constexpr auto outcome_every = 100ms; // ten lines a second at most
constexpr auto heartbeat_every = 60s;
// The stop names the failing runs; where there are more, the worst of them.
constexpr std::size_t most_failing_runs = 1000;
// Room kept in a line for its fields after a list.
constexpr std::size_t line_tail_room = 1024;

// Taken once at the start and used for every later line, so the whole scan is stamped in one zone.
long zone_offset = 0;
// Both only ever turn from false to true.
bool started = false, stopped = false;
monotonic_time start_time{}, last_outcome{}, last_heartbeat{};
std::uint64_t unlogged_reads = 0; // reads with failed or soft sectors that no line named
scan_extent worst_runs[most_failing_runs];

// Adds its fields in the middle of an object: the caller has begun the event and adds the closing
// brace.
void add_totals(report_text &text, const scan_map &map)
{
    scan_totals totals = totals_of(map);
    next_key(text, key::pass).number(map.pass);
    next_key(text, key::position).number(map.next);
    next_key(text, key::done).number(map.done);
    next_key(text, key::read).number(totals.read);
    next_key(text, key::soft).number(totals.soft);
    next_key(text, key::failed).number(totals.failed);
    next_key(text, key::unread).number(totals.unread);
    // Holds milliseconds despite its name; written with three decimals, 12345 reads as 12.345.
    auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(monotonic_clock::now() - start_time);
    next_key(text, key::seconds).decimal(static_cast<std::uint64_t>(seconds.count()), 3);
}

// Worse first: failed on every pass, then more failed reads.
bool worse_run(const scan_extent &a, const scan_extent &b)
{
    // An extent with no good read failed on every pass only if it was read at all, so callers must
    // first leave out those with `failed` at 0.
    bool a_always = a.read == 0, b_always = b.read == 0;
    if (a_always != b_always)
        return a_always;
    // Weighs failed reads by length: 3 over 10 sectors (30) goes before 20 over a single sector
    // (20).
    return a.failed * a.count > b.failed * b.count;
}

} // namespace

void scan_log_start(char letter, const char *path, const scan_map &map)
{
    if (!logging())
        return;
    zone_offset = local_zone_offset();
    started = true;
    // The heartbeat counts from here too, so the first comes a full minute into the scan and not
    // with its first read.
    start_time = last_heartbeat = monotonic_clock::now();
    report_text text = begin_log_event(event::scan_start, wall_clock_now(), zone_offset);
    text.add(run_description_fields());
    next_key(text, key::drive).add('"').add(letter).add('"');
    next_key(text, key::path).json_string(path, 4096);
    next_key(text, key::first_sector).number(map.first);
    next_key(text, key::sectors).number(map.count);
    next_key(text, key::medium_sectors).number(map.medium.sectors);
    next_key(text, key::geometry);
    const geometry &shape = map.medium.shape;
    if (shape.known()) {
        // The first key after the brace is added without the comma that the later keys need before
        // them.
        quoted_key(text.add('{'), key::cylinders).number(shape.cylinders);
        next_key(text, key::heads).number(shape.heads);
        next_key(text, key::sectors).number(shape.sectors);
        next_key(text, key::sector_bytes).number(shape.sector_bytes).add('}');
    } else {
        text.add("null");
    }
    next_key(text, key::serial);
    if (map.medium.serial.empty())
        text.add("null");
    else
        text.json_string(map.medium.serial.c_str(), 256);
    next_key(text, key::sector0);
    if (map.medium.sector0) {
        constexpr char digits[] = "0123456789abcdef";
        text.add('"');
        // Highest digit first and always 16 of them, leading zeros kept: 0x1f is written as
        // 000000000000001f.
        for (int shift = 60; shift >= 0; shift -= 4)
            text.add(digits[(*map.medium.sector0 >> shift) & 0xF]);
        text.add('"');
    } else {
        text.add("null");
    }
    next_key(text, key::passes);
    // null stands for a scan with no set number of passes.
    if (map.passes)
        text.number(*map.passes);
    else
        text.add("null");
    add_totals(text, map);
    text.add('}');
    write_log_line(text);
}

// Called with the verdicts of one read, `into` being indexed from its first sector. A read with
// neither failed nor soft sectors gets no outcome line, but may still bring on a heartbeat.
void scan_log_read(const scan_map &map, std::uint64_t first, std::uint32_t count, const scan_verdicts &into,
                   monotonic_time now)
{
    if (!started || stopped)
        return;
    bool found = false;
    for (std::uint32_t i = 0; i < count && !found; ++i)
        found = into.verdict[i] == sector_verdict::failed || into.verdict[i] == sector_verdict::soft;
    // Too soon after the last outcome line: the read is only counted. If three such reads follow a
    // line, the next one reports 3 in `changes_since_last` and the count starts again.
    if (found && now - last_outcome < outcome_every) {
        ++unlogged_reads;
    } else if (found) {
        last_outcome = now;
        report_text text = begin_log_event(event::scan_outcome, wall_clock_now(), zone_offset);
        next_key(text, key::first_sector).number(first);
        next_key(text, key::sectors).number(count);
        // Both lists are always written, empty if need be, so a reader finds the same keys in
        // every outcome line.
        for (auto [name, wanted] : {std::pair{key::failed_sectors, sector_verdict::failed},
                                    std::pair{key::soft_sectors, sector_verdict::soft}}) {
            next_key(text, name).add('[');
            bool any = false;
            for (std::uint32_t i = 0; i < count; ++i)
                if (into.verdict[i] == wanted) {
                    (any ? text.add(',') : text).number(first + i);
                    any = true;
                }
            text.add(']');
        }
        next_key(text, key::changes_since_last).number(unlogged_reads);
        unlogged_reads = 0;
        add_totals(text, map);
        text.add('}');
        write_log_line(text);
    }
    // Stands outside the branches above, so a scan with steady failures still gets its heartbeat.
    if (now - last_heartbeat >= heartbeat_every) {
        last_heartbeat = now;
        report_text text = begin_log_event(event::scan_heartbeat, wall_clock_now(), zone_offset);
        add_totals(text, map);
        text.add('}');
        write_log_line(text);
    }
}

// Writes a line for every call, with no limit on the rate. `first` is the track's first sector on
// the medium, and `first_id` the number its first sector has within the track.
void scan_log_track(const scan_map &map, std::uint32_t cylinder, std::uint32_t head, std::uint64_t first,
                    std::uint32_t count, std::uint32_t first_id, std::uint32_t found, const scan_verdicts &into)
{
    if (!started || stopped)
        return;
    report_text text = begin_log_event(event::scan_track, wall_clock_now(), zone_offset);
    next_key(text, key::cylinder).number(cylinder);
    next_key(text, key::head).number(head);
    next_key(text, key::first_sector).number(first);
    next_key(text, key::sectors).number(count);
    next_key(text, key::found).number(found);
    // Two walks over the same failed sectors keep the lists in step: entry n of the codes belongs
    // to entry n of the lost. With `first_id` 1 and failures at 2 and 5, the first list is [3,6].
    for (bool codes : {false, true}) {
        next_key(text, codes ? key::lost_codes : key::lost).add('[');
        bool any = false;
        for (std::uint32_t i = 0; i < count; ++i)
            if (into.verdict[i] == sector_verdict::failed) {
                (any ? text.add(',') : text).number(codes ? dos::error_code(into.code[i]) : first_id + i);
                any = true;
            }
        text.add(']');
    }
    add_totals(text, map);
    text.add('}');
    write_log_line(text);
}

void scan_log_pass(const scan_map &map, std::uint64_t pass)
{
    if (!started || stopped)
        return;
    report_text text = begin_log_event(event::scan_pass, wall_clock_now(), zone_offset);
    // This is the caller's number; the totals add the map's own `pass` under another key.
    next_key(text, key::passes).number(pass);
    add_totals(text, map);
    text.add('}');
    write_log_line(text);
}

// Writes the last line of the scan: its totals and the failing runs in the order of their sectors.
// `by` goes between quotes as it stands, so it must hold nothing that JSON would need escaped.
void scan_log_stop(const scan_map &map, const char *by)
{
    if (!started || stopped)
        return;
    // Set before the work, so that a second stop, or one that interrupts this one, returns at once
    // and leaves worst_runs alone.
    stopped = true;
    // The worst failing runs, kept in a heap of fixed room: nothing allocated.
    std::size_t kept = 0;
    std::uint64_t runs = 0, total = 0;
    for (const scan_extent &e : map.extents) {
        if (e.failed == 0)
            continue;
        // Counted for every failing run, kept or not, so these figures stay whole when the list is
        // cut.
        ++runs;
        total += e.count;
        if (kept < most_failing_runs) {
            worst_runs[kept++] = e;
            // With worse_run as its order the heap has the mildest of the kept runs at the front,
            // the one to give up when a worse one comes.
            std::push_heap(worst_runs, worst_runs + kept, worse_run);
        } else if (worse_run(e, worst_runs[0])) {
            // pop_heap moves the mildest run to the last place, where the new one overwrites it
            // before push_heap restores the order.
            std::pop_heap(worst_runs, worst_runs + kept, worse_run);
            worst_runs[kept - 1] = e;
            std::push_heap(worst_runs, worst_runs + kept, worse_run);
        }
    }
    // Back into sector order for the reader; this ends the heap, so no run may be pushed after it.
    std::sort(worst_runs, worst_runs + kept,
              [](const scan_extent &a, const scan_extent &b) { return a.first < b.first; });
    report_text text = begin_log_event(event::scan_stop, wall_clock_now(), zone_offset);
    next_key(text, key::by).add('"').add(by).add('"');
    add_totals(text, map);
    next_key(text, key::failing).add('[');
    // Stops while 1024 bytes are still free, so that the closing bracket and the last fields fit
    // and the line stays valid JSON. As the runs are sorted by now, those dropped are the ones at
    // the highest sectors.
    for (std::size_t i = 0; i < kept && text.size() + line_tail_room < longest_log_line; ++i) {
        const scan_extent &e = worst_runs[i];
        (i ? text.add(',') : text).add('[').number(e.first).add(',').number(e.count).add(',').number(e.failed);
        text.add(',').number(static_cast<std::uint64_t>(e.last_code)).add(']');
    }
    text.add(']');
    // A number above the length of the list tells the reader that runs were left out.
    next_key(text, key::failing_runs).number(runs);
    next_key(text, key::failing_total).number(total);
    text.add('}');
    write_log_line(text);
}

} // namespace linux_layer
