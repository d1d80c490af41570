#include "reports/run_log.h"

#include "drives/drive_identity.h"
#include "reports/log_fields.h"
#include "reports/log_format.h"
#include "reports/log_target.h"
#include "reports/log_writer.h"
#include "reports/own_failures.h"
#include "reports/run_place.h"
#include "src/error_texts.h"
#include "text/report_text.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace linux_layer {

namespace {

namespace event = log_format::event;
namespace key = log_format::key;

// A pass that failed for cf's own reasons: its text as cf's, the DOS code
// the screen showed (`code`, packed or its low byte), and the errno by name.
void add_own_failure_fields(report_text &text, int own_errno, std::uint16_t code)
{
    char buffer[128];
    report_text why(buffer, sizeof buffer);
    add_own_failure(why, own_errno);
    quoted_key(text, key::text).json_string(why.data());
    next_key(text, key::code).number(dos::error_code(code));
    next_key(text, key::cf_errno).add('"').add(own_failure_name(own_errno)).add('"');
}

char path_text[4096];

// One event: the start names the path, a stop lists every failure text (a
// stop with all 256 codes takes some 22 KB) and with --per-sector up to 100
// sectors of some 260 bytes each.
char line[longest_log_line];

// A path longer than this is cut in the start line.
constexpr std::size_t longest_path_field = 4096;

// The start line's description of the run, made once: leaves room in `line`
// for the rest of the start line.
char run_fields[8192];

// Which cf wrote a line, among several that share the log: its process and
// the time of its first line, the same on every line it writes.
char run_id[48];

const char *this_run(wall_time first_line)
{
    if (run_id[0] == '\0') {
        long long realtime = first_line.time_since_epoch().count();
        report_text id(run_id, sizeof run_id);
        id.number(static_cast<std::uint64_t>(getpid())).add('@');
        id.decimal(realtime > 0 ? static_cast<std::uint64_t>(realtime) / 1000000 : 0, 3);
    }
    return run_id;
}

void write_line(report_text &text)
{
    if (!log_lines_open())
        return;
    // The lines left out before it are added to it as it goes out (log_output.h).
    text.add('\n');
    if (text.overflowed())
        leave_out_line(); // never half a line
    else
        put_log_line(text.data(), text.size());
}

report_text begin_event(const char *name, wall_time at, long zone_offset_s)
{
    long long realtime = at.time_since_epoch().count();
    report_text text(line, sizeof line);
    quoted_key(text.add('{'), key::event).add('"').add(name).add('"');
    next_key(text, key::time).add('"').time_stamp(at, zone_offset_s).add('"');
    // The same millisecond as a number, for readers that take no zone offset or fraction in a date.
    next_key(text, key::t).decimal(realtime > 0 ? static_cast<std::uint64_t>(realtime) / 1000000 : 0, 3);
    next_key(text, key::run).add('"').add(this_run(at)).add('"');
    return text;
}

void add_ms(report_text &text, std::uint64_t ns)
{
    text.decimal((ns + 500) / 1000, 3); // ms to the microsecond
}

void add_counts(report_text &text, const read_counts &c, sector_list sectors, long zone_offset_s)
{
    add_running_totals(text, c);
    next_key(text, key::failed_percent).decimal(rounded_share(c.failed, c.passes, 100000), 3);
    next_key(text, key::slow);
    if (c.device_timed)
        text.number(c.slow);
    else
        text.add("null");
    next_key(text, key::changes).number(c.changes);
    next_key(text, key::changes_since_last).number(c.changes_unlogged);
    next_key(text, key::seconds).decimal((static_cast<std::uint64_t>(c.span().count()) + 500000) / 1000000, 3);
    next_key(text, key::passes_per_s).decimal(c.passes_per_s(1000), 3);
    next_key(text, key::mean_ms);
    add_ms(text, static_cast<std::uint64_t>(c.mean_pass().count()));
    next_key(text, key::longest_ms);
    add_ms(text, static_cast<std::uint64_t>(c.longest_pass.count()));
    next_key(text, key::longest_good_run).number(c.longest_good_run);
    next_key(text, key::first_failure);
    add_time_or_null(text, c, c.first_failure, zone_offset_s);
    next_key(text, key::last_failure);
    add_time_or_null(text, c, c.last_failure, zone_offset_s);
    next_key(text, key::failures).add('[');
    bool first = true;
    for (unsigned code = 0; code < 256; ++code) {
        if (c.by_code[code] == 0)
            continue;
        if (!first)
            text.add(',');
        first = false;
        quoted_key(text.add('{'), key::text).json_string(error_text(static_cast<std::uint16_t>(code)));
        next_key(text, key::code).number(code);
        next_key(text, key::passes).number(c.by_code[code]).add('}');
    }
    for (int own = 0; own < own_errno_kinds; ++own) {
        if (c.own_failed[own] == 0)
            continue;
        if (!first)
            text.add(',');
        first = false;
        text.add('{');
        add_own_failure_fields(text, own_errnos[own], c.own_codes[own]);
        next_key(text, key::passes).number(c.own_failed[own]).add('}');
    }
    text.add(']');
    add_sector_list(text, c, sectors, zone_offset_s);
    add_judged_counts(text, c);
}

// What the deltas of the read under way have told so far: each sector's
// counts at the last delta, and where it ended.  Plain values, which the
// way out reads in a signal handler for the last delta.
struct sector_told {
    std::uint64_t passes, failed, soft;
};

struct told_by_deltas {
    sector_told sectors[sector_verdicts::most];
    std::uint64_t passes = 0;     // the read's passes up to the last delta
    monotonic_time until{};       // the end of its last pass, or the start of the read
    bool begun = false;           // `until` is set
} deltas;

// The sectors' counts since the last delta, as a delta line ending at `at`.
void write_delta(const read_counts &c, monotonic_time at, long zone_offset_s)
{
    report_text text = begin_event(event::delta, c.realtime_of(at), zone_offset_s);
    long long since = c.realtime_of(deltas.until).time_since_epoch().count();
    next_key(text, key::since).decimal(since > 0 ? static_cast<std::uint64_t>(since) / 1000000 : 0, 3);
    add_running_totals(text, c);
    next_key(text, key::changed).add('[');
    const sector_tally &tally = c.sectors;
    const char *separator = "";
    for (std::uint16_t i = 0; i < tally.sectors(); ++i) {
        const sector_record &now = tally.at(i);
        sector_told &told = deltas.sectors[i];
        if (now.passes == told.passes)
            continue; // judged by no pass since: its failed and soft cannot have grown either
        text.add(separator).add('[').number(std::uint32_t{c.first_sector} + i);
        text.add(',').number(now.passes - told.passes).add(',').number(now.failed - told.failed);
        text.add(',').number(now.soft - told.soft).add(']');
        separator = ",";
        told = {now.passes, now.failed, now.soft};
    }
    text.add("]}");
    write_line(text);
    deltas.passes = c.passes;
    deltas.until = at;
}

// Why the log may not go to `path`, as the launcher says it; none when it may.
problem refused(const std::string &path, const problem &why)
{
    return why ? problem("--log " + path + ": " + why.why) : problem();
}

} // namespace

problem check_log(const std::string &path, const std::optional<std::string> (&drive_paths)[drive_letters])
{
    if (path.empty())
        return {};
    if (path.size() >= sizeof path_text)
        return "--log " + path + ": the name is too long";
    return refused(path, examine_log_path(path, drive_paths).refusal);
}

problem open_log(const std::string &path, const std::optional<std::string> (&drive_paths)[drive_letters])
{
    if (problem early = check_log(path, drive_paths); early || path.empty())
        return early;
    opened_log opened = open_log_target(path, drive_paths);
    if (opened.refusal)
        return refused(path, opened.refusal);
    // Past the file-size limit a write fails as on a full disk, not by ending cf.
    if (opened.kind == log_kind::file)
        signal(SIGXFSZ, SIG_IGN);
    // A drive opened again during the run must not come to lie under the log.
    keep_drives_apart_from(std::move(opened.writes));
    start_log_lines(opened.fd, opened.kind);
    std::memcpy(path_text, path.c_str(), path.size() + 1);
    return {};
}

bool logging() { return log_lines_open(); }

problem describe_run(const run_description &run)
{
    report_text text(run_fields, sizeof run_fields);
    next_key(text, key::version).number(log_format::version);
    next_key(text, key::cf_version).json_string(run.cf_version);
    next_key(text, key::command_line).add('[');
    // Each argument cut inside its string where it is long (a long sim: map),
    // and the arguments that find no room left out, marked: the line stays whole.
    constexpr std::size_t longest_argument_field = 1024;
    for (int i = 0; i < run.argc; ++i) {
        if (text.size() + longest_argument_field + 512 > sizeof run_fields) {
            (i ? text.add(',') : text).json_string(report_text::cut_mark);
            break;
        }
        (i ? text.add(',') : text).json_string(run.argv[i], longest_argument_field);
    }
    next_key(text.add(']'), key::disk_types).add('[').number(run.types.side0_sectors).add(',').number(run.types.side1_sectors);
    next_key(text.add(']'), key::retries);
    if (run.retries > 0)
        text.number(static_cast<std::uint64_t>(run.retries));
    else
        text.add("null");
    if (text.size() + 1 < sizeof run_fields)
        return {};
    run_fields[0] = '\0';
    return "--log: the command line is too long to be told in the log (at most about 8 KB as JSON)";
}

void log_start(const read_counts &c, const char *path, long zone_offset_s)
{
    if (!logging())
        return;
    deltas = told_by_deltas{};
    report_text text = begin_event(event::start, c.realtime_at_start, zone_offset_s);
    text.add(run_fields);
    next_key(text, key::drive).add('"').add(static_cast<char>('A' + c.drive_index)).add('"');
    next_key(text, key::path).json_string(path, longest_path_field);
    std::uint32_t last = c.count ? std::uint32_t{c.first_sector} + c.count - 1 : c.first_sector;
    next_key(text, key::first_sector).number(c.first_sector);
    next_key(text, key::last_sector).number(last);
    next_key(text, key::sectors).number(c.count);
    next_key(text, key::geometry);
    if (c.shape.known()) {
        quoted_key(text.add('{'), key::cylinders).number(c.shape.cylinders);
        next_key(text, key::heads).number(c.shape.heads);
        next_key(text, key::sectors).number(c.shape.sectors);
        next_key(text, key::sector_bytes).number(c.shape.sector_bytes).add('}');
    } else {
        text.add("null");
    }
    next_key(text, key::place);
    char place_buffer[64];
    report_text where(place_buffer, sizeof place_buffer);
    if (c.count > 0 && add_run_place(where, c.shape, c.first_sector, c.count))
        text.add('"').add(where.data()).add('"');
    else
        text.add("null");
    text.add('}');
    write_line(text);
}

void log_outcome(const read_counts &c, const pass_facts &facts, const pass_verdict &verdict, long zone_offset_s)
{
    if (!logging())
        return;
    report_text text = begin_event(event::outcome, c.realtime_of(facts.end), zone_offset_s);
    next_key(text, key::pass).number(c.passes);
    next_key(text, key::outcome).add('"').add(log_format::outcome_name(verdict.kind)).add('"');
    const pass_result &pass = facts.pass;
    if (verdict.kind == pass_kind::failed && pass.own_errno) {
        text.add(',');
        add_own_failure_fields(text, pass.own_errno, pass.outcome.code);
        next_key(text, key::status).number(dos::controller_status(pass.outcome.code));
    } else if (verdict.kind == pass_kind::failed) {
        next_key(text, key::text).json_string(error_text(pass.outcome.code));
        next_key(text, key::code).number(dos::error_code(pass.outcome.code));
        next_key(text, key::status).number(dos::controller_status(pass.outcome.code));
    }
    add_first_failed_sector(text, verdict.kind == pass_kind::failed ? pass.first_failed_sector : -1);
    next_key(text, key::ms);
    add_ms(text, static_cast<std::uint64_t>(facts.took().count()));
    next_key(text, key::tries);
    if (pass.tries >= 1)
        text.number(static_cast<std::uint64_t>(pass.tries));
    else
        text.add("null");
    if (pass.device_time) {
        next_key(text, key::device_ms).decimal(static_cast<std::uint64_t>(pass.device_time->count()), 3);
        next_key(text, key::slow).add(verdict.slow ? "true" : "false");
    }
    next_key(text, key::changes_since_last).number(c.changes_unlogged);
    add_running_totals(text, c);
    text.add('}');
    write_line(text);
}

void log_sector_delta(const read_counts &c, monotonic_time at, long zone_offset_s)
{
    if (!logging() || !c.sectors.judging())
        return;
    if (!deltas.begun) {
        deltas.begun = true;
        deltas.until = c.start;
    }
    if (at - deltas.until >= delta_interval)
        write_delta(c, at, zone_offset_s);
}

void log_heartbeat(const read_counts &c, long zone_offset_s)
{
    if (!logging())
        return;
    report_text text = begin_event(event::heartbeat, c.realtime_of(c.end), zone_offset_s);
    add_counts(text, c, sector_list::heartbeat, zone_offset_s);
    text.add('}');
    write_line(text);
}

void log_stop_span(const read_counts &c, std::uint64_t passes, monotonic_time stopped_at, monotonic_time continued_at,
                   long zone_offset_s)
{
    if (!logging())
        return;
    report_text text = begin_event(event::suspend, c.realtime_of(stopped_at), zone_offset_s);
    next_key(text, key::passes).number(passes).add('}');
    write_line(text);
    text = begin_event(event::resume, c.realtime_of(continued_at), zone_offset_s);
    next_key(text, key::passes).number(passes);
    next_key(text, key::stopped_ms);
    add_ms(text, static_cast<std::uint64_t>((continued_at - stopped_at).count()));
    text.add('}');
    write_line(text);
}

void log_stop(const read_counts &c, const char *by, long zone_offset_s)
{
    if (!logging())
        return;
    // The passes since the last delta, so that the deltas hold them all.
    if (c.sectors.judging() && c.passes > deltas.passes) {
        if (!deltas.begun) {
            deltas.begun = true;
            deltas.until = c.start;
        }
        write_delta(c, c.end, zone_offset_s);
    }
    report_text text = begin_event(event::stop, wall_clock_now(), zone_offset_s);
    next_key(text, key::by).add('"').add(by).add('"');
    add_counts(text, c, sector_list::whole, zone_offset_s);
    text.add('}');
    write_line(text);
}

report_text begin_log_event(const char *name, wall_time at, long zone_offset_s)
{
    return begin_event(name, at, zone_offset_s);
}

const char *run_description_fields() { return run_fields; }

void write_log_line(report_text &text) { write_line(text); }

void add_log_troubles(report_text &text)
{
    if (int error = log_write_error()) {
        const char *why = strerrordesc_np(error);
        text.add("cf: the log ").printable(path_text).add(" could not be written (").add(why ? why : "error");
        text.add(log_ends_in_a_cut_line() ? "); it ends before that, in a cut line\n" : "); it ends before that\n");
    }
    if (std::uint64_t missed = lines_left_out()) {
        text.add("cf: the log ").printable(path_text).add(" had no room for ").grouped(missed);
        bool pipe = log_output_kind() == log_kind::pipe;
        text.add(missed == 1 ? " line" : " lines").add(pipe ? ": its reader fell behind" : ": its file system held the writes up");
        text.add(" (the log's left_out fields say where)\n");
    }
    // The lines still queued when the way out gave up on the log's writer.
    if (std::uint64_t lost = lines_not_written()) {
        text.add("cf: ").grouped(lost).add(lost == 1 ? " line" : " lines");
        text.add(" not written to the log ").printable(path_text).add(": its writes were held up for longer than ");
        text.number(static_cast<std::uint64_t>(log_drain_limit.count())).add(" s\n");
    }
    if (log_file_removed())
        text.add("cf: the log ").printable(path_text).add(" was removed during the run; what it took since is lost\n");
}

} // namespace linux_layer
