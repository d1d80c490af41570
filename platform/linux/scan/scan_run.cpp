#include "scan/scan_run.h"

#include "drives/drive_table.h"
#include "drives/scan_read.h"
#include "exits/exit_paths.h"
#include "reports/log_format.h"
#include "reports/log_writer.h"
#include "reports/run_log.h"
#include "reports/status_line.h"
#include "scan/map_file.h"
#include "scan/scan_identity.h"
#include "scan/scan_log.h"
#include "scan/scan_loop.h"
#include "scan/scan_screen.h"
#include "scan/scan_summary.h"
#include "scan/track_loop.h"
#include "scan/track_order.h"
#include "terminal/keyboard.h"
#include "text/printable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace linux_layer {

namespace {

// What the save on the way out saves; set while a scan with a map runs.
const map_file *saved_file = nullptr;
const scan_map *saved_map = nullptr;

const scan_map *logged_map = nullptr;

// On every way out: the scan's stop line, where the scan did not write it
// itself, and the log's writer given its time to write it.
void log_on_the_way_out()
{
    if (logged_map)
        scan_log_stop(*logged_map, log_format::stopped_by::exit);
    finish_log_lines();
}

const char *stopped_by(scan_stop stop)
{
    switch (stop) {
    case scan_stop::finished: return log_format::stopped_by::passes;
    case scan_stop::key: return log_format::stopped_by::key;
    case scan_stop::time_limit: return log_format::stopped_by::duration;
    case scan_stop::medium_changed: return log_format::stopped_by::drive;
    case scan_stop::own_failure: return log_format::stopped_by::own_failure;
    }
    return log_format::stopped_by::exit;
}

// What the log could not take, even with --quiet.
void say_log_troubles()
{
    static char block[4096];
    report_text text(block, sizeof block);
    add_log_troubles(text);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void say(const std::string &line) { std::fprintf(stderr, "cf: %s\n", printable(line).c_str()); }

// On every way out, a signal's too: the map as it stands.  Where it cannot
// be saved (a full disk), the old map stays, and one line says so.
void save_on_the_way_out()
{
    if (!saved_file || !saved_map)
        return;
    int error = saved_file->save(*saved_map);
    if (error == 0)
        return;
    static char line[1024];
    report_text text(line, sizeof line);
    const char *why = strerrordesc_np(error);
    text.add("cf: --map ").printable(saved_file->path().c_str()).add(": the map could not be saved (");
    text.add(why ? why : "error").add("); the file keeps what it held\n");
    (void)!write(STDERR_FILENO, text.data(), text.size());
}

// The hash of sector 0 as the drive reads it now; a read not counted.
std::optional<std::uint64_t> read_sector0(std::uint8_t index, const scan_medium &medium)
{
    std::uint32_t n = std::max<std::uint32_t>(medium.block_bytes / dos::sector_bytes, 1);
    std::size_t bytes = (std::size_t{n} * dos::sector_bytes + 4095) / 4096 * 4096;
    std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char *>(std::aligned_alloc(4096, bytes)), std::free);
    std::unique_ptr<sector_verdict[]> verdicts(new sector_verdict[n]);
    std::unique_ptr<std::uint16_t[]> codes(new std::uint16_t[n]);
    if (!buffer)
        return std::nullopt;
    scan_read_result result = scan_read(index, 0, n, 0, buffer.get(), {verdicts.get(), codes.get()});
    if (result.end != scan_read_end::judged || verdicts[0] == sector_verdict::failed)
        return std::nullopt;
    return sector0_hash(buffer.get(), dos::sector_bytes);
}

// "0,40-79", and the head where one is named.
std::string tracks_text(const track_list &list)
{
    std::vector<char> buffer(64 + 6 * list.cylinders.size());
    report_text text(buffer.data(), buffer.size());
    format_cylinders(list, text);
    if (list.head >= 0)
        text.add(" --head ").number(static_cast<std::uint64_t>(list.head));
    return std::string(text.data(), text.size());
}

} // namespace

int run_scan(const scan_request &request, const report_settings &reports, screen_kind screen)
{
    const char letter = request.letter;
    const int index = letter_index(letter);
    const std::string drive_name = std::string("drive ") + letter + ":";
    // The map is judged before the drive is opened: it never lies on a disk under test.
    map_file file;
    const std::string named = "--map " + request.map_path + ": ";
    if (!request.map_path.empty())
        if (problem refused = file.prepare(request.map_path, {{letter, drives().drives[index].path}})) {
            say(named + refused.why);
            return dos::exit_status::refused;
        }
    scan_opening opening = open_for_scan(static_cast<std::uint8_t>(index));
    if (opening.trouble) {
        say(drive_name + (opening.not_ready ? " is not ready: " : " cannot be scanned: ") + opening.trouble.why);
        return dos::exit_status::refused;
    }
    const scan_medium &medium = opening.medium;
    if (request.tracks)
        if (problem refused = tracks_refused(*request.tracks, medium)) {
            say(refused.why);
            return dos::exit_status::refused;
        }
    scan_identity identity{medium.sectors, medium.shape, medium.serial, std::nullopt};

    std::uint64_t first = request.first.value_or(0);
    if (first >= medium.sectors) {
        say("--scan " + std::string(1, letter) + ":" + std::to_string(first) + ": past the medium's last sector, " +
            (medium.sectors ? std::to_string(medium.sectors - 1) : std::string("(it has none)")));
        return dos::exit_status::refused;
    }
    std::uint64_t count = request.count.value_or(medium.sectors - first);
    // Said once the map is taken: a refusal is the only line.
    const bool clipped = count > medium.sectors - first;
    if (clipped)
        count = medium.sectors - first;

    std::unique_ptr<scan_state> state;
    bool resumed = false;
    if (!request.map_path.empty()) {
        map_file_contents contents = file.read();
        if (contents.trouble) {
            say(named + contents.trouble.why);
            return dos::exit_status::refused;
        }
        if (contents.exists) {
            parsed_scan_map parsed = parse_scan_map(contents.text);
            if (parsed.trouble) {
                say(named + parsed.trouble.why);
                return dos::exit_status::refused;
            }
            if (parsed.map.medium.sector0)
                identity.sector0 = read_sector0(static_cast<std::uint8_t>(index), medium);
            if (problem other = other_medium(parsed.map, identity)) {
                say(named + other.why);
                return dos::exit_status::refused;
            }
            bool range_given = request.first || request.count;
            if (range_given && (parsed.map.first != first || parsed.map.count != count)) {
                say(named + "made for the range " + std::to_string(parsed.map.first) + "+" +
                    std::to_string(parsed.map.count) + ", not " + std::to_string(first) + "+" + std::to_string(count));
                return dos::exit_status::refused;
            }
            if (parsed.map.tracks != request.tracks) {
                say(named + (parsed.map.tracks ? "made with --tracks " + tracks_text(*parsed.map.tracks)
                                                : std::string("made without --tracks")) +
                    (request.tracks ? ", not --tracks " + tracks_text(*request.tracks) : std::string(", not for a scan without --tracks")));
                return dos::exit_status::refused;
            }
            state = std::make_unique<scan_state>(std::move(parsed.map));
            resumed = true;
        }
    }
    if (clipped)
        say("--scan: the range ends at the medium's last sector, " + std::to_string(medium.sectors - 1) +
            ": it covers " + std::to_string(count) + " sectors");
    if (!state) {
        state = std::make_unique<scan_state>(first, count, identity);
        state->map().tracks = request.tracks;
    }
    scan_map &map = state->map();
    // --passes is the scan's total; a resumed map keeps its own unless told;
    // --for alone sets no limit.  Passes done are never taken back.
    if (request.passes)
        map.passes = std::max(*request.passes, map.done);
    else if (!resumed)
        map.passes = request.duration.count() > 0 ? std::nullopt : std::optional<std::uint64_t>{1};

    const std::string &path = drives().drives[index].path;
    // The path it is named by now: a picture of the map keeps off that disk.
    map.drive = path;
    logged_map = &map;
    on_every_exit(log_on_the_way_out, exit_phase::report);
    {
        ending_signals_held held;
        scan_log_start(letter, path.c_str(), map);
    }
    if (map.passes && map.done >= *map.passes) {
        {
            ending_signals_held held;
            scan_log_stop(map, log_format::stopped_by::finished);
        }
        run_exit_actions();
        say("--map " + request.map_path + ": the scan is finished, " + std::to_string(map.done) +
            " passes done; nothing is read");
        if (!reports.quiet)
            std::fputs(scan_summary(map, letter, path).c_str(), stderr);
        say_log_troubles();
        return scan_exit_status(map, false);
    }

    if (!request.map_path.empty()) {
        saved_file = &file;
        saved_map = &map;
        on_every_exit(save_on_the_way_out, exit_phase::driver);
    }
    start_terminal(screen);
    start_status_display(reports);
    // Only a terminal's keys stop a scan: a file's end is none.
    keys_from_a_terminal_only();
    scan_plan plan{static_cast<std::uint8_t>(index), medium, request.duration,
                   request.map_path.empty() ? nullptr : &file};
    scan_outcome outcome = request.tracks ? run_track_loop(plan, *request.tracks, *state) : run_scan_loop(plan, *state);
    {
        ending_signals_held held;
        scan_log_stop(map, stopped_by(outcome.stop));
    }
    end_scan_screen();
    // The map's last save, and the terminal as the user had it, before the summary.
    run_exit_actions();
    saved_file = nullptr;
    saved_map = nullptr;

    switch (outcome.stop) {
    case scan_stop::medium_changed:
        say(drive_name + " the medium changed: the scan stopped" +
            std::string(request.map_path.empty() ? "" : ", its map saved"));
        break;
    case scan_stop::own_failure:
        say(drive_name + " the scan stopped on cf's own failure: " + std::strerror(outcome.own_errno));
        break;
    default:
        break;
    }
    if (!reports.quiet)
        std::fputs(scan_summary(map, letter, path).c_str(), stderr);
    say_log_troubles();
    if (outcome.stop == scan_stop::own_failure)
        return dos::exit_status::abnormal;
    return scan_exit_status(map, outcome.stop == scan_stop::key && !outcome.any_read);
}

} // namespace linux_layer
