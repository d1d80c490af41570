/*
 * Turns the lines a log keeps of repeated reads of listed tracks into a text report and, where
 * asked, an SVG picture. run_track_report drives it: a chunked search settles whether the log
 * concerns this report, then the whole text is parsed into one history per track, in order of
 * first appearance, and both outputs are made from that one track_log. The parser adds a track
 * only together with a read, and the two writers rely on this when they take a track's last read.
 * An empty result hands the log back to the caller, while an exit status means it was dealt with
 * here.
 */
#include "review/track_report.h"

#include "platform/shared/dos_codes.h"
#include "drives/simulated_drive.h"
#include "reports/log_format.h"
#include "review/json_nesting.h"
#include "review/log_bounds.h"
#include "review/regular_file.h"
#include "review/replace_file.h"
#include "text/printable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

namespace {

using json = nlohmann::json;
namespace key = log_format::key;

constexpr std::size_t most_changes_told = 12; // a track's changes of its count over time, in the text

// The number under `name`, or nothing if it is missing, negative, written with a fraction or above
// `most`, which is itself allowed. Callers thus check for one empty result instead of several
// kinds of bad value.
std::optional<std::uint64_t> bounded(const json &line, const char *name, std::uint64_t most)
{
    auto found = line.find(name);
    if (found == line.end() || !found->is_number_unsigned() || found->get<std::uint64_t>() > most)
        return std::nullopt;
    return found->get<std::uint64_t>();
}

// "12.3 s", "4 min 05 s".
std::string seconds_text(double s)
{
    char text[48];
    // From a minute on both parts are rounded down, so the seconds never show as 60: 125.9 gives
    // floor(125.9 / 60) = 2 and 125 mod 60 = 5, "2 min 05 s". Minutes are not carried into hours.
    if (s < 60)
        std::snprintf(text, sizeof text, "%.1f s", s);
    else
        std::snprintf(text, sizeof text, "%.0f min %02.0f s", std::floor(s / 60), std::fmod(std::floor(s), 60));
    return text;
}

std::string label(const track_history &t) { return "C" + std::to_string(t.cylinder) + " H" + std::to_string(t.head); }

// Whether the log names a read of listed tracks, looked for a chunk at a
// time: an ordinary log is never held whole for it.
bool names_track_reads(const std::string &path)
{
    // With its quotes the mark matches a whole JSON string, not a longer name that contains it. A
    // hit only makes the log worth parsing; the parser goes by the event key.
    const std::string mark = std::string("\"") + log_format::event::scan_track + "\"";
    std::string tail; // the end of the last chunk, where the mark may begin
    bool found = false;
    problem unread = read_regular_file(path, [&](std::string_view chunk) {
        std::string joined = tail;
        joined.append(chunk);
        found = joined.find(mark) != std::string::npos;
        // As many characters as the mark has are carried over, enough for one split between
        // chunks: with 5 of its 12 characters at the end of one chunk and 7 at the start of the
        // next, the joined text holds it whole.
        tail = joined.substr(joined.size() > mark.size() ? joined.size() - mark.size() : 0);
        return !found;
    });
    return !unread && found;
}

} // namespace

// Gives a log, or a trouble that names the first bad line, or neither when no track read is named.
// One bad line refuses the whole log, so no report is made from part of it. `name` goes into the
// messages as it is, so the caller makes it printable first.
parsed_track_log parse_track_log(const std::string &text, const std::string &name)
{
    parsed_track_log parsed;
    // Nothing is parsed of a log without a read of listed tracks.
    if (text.find(std::string("\"") + log_format::event::scan_track + "\"") == std::string::npos)
        return parsed;
    track_log log;
    // Track to its place in log.tracks. A place stays good while the vector grows, where a pointer
    // or reference would not.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> index;
    bool started = false;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        bool cut = end == std::string::npos;
        std::string_view line(text.data() + at, (cut ? text.size() : end) - at);
        at = cut ? text.size() : end + 1;
        // Counted before empty lines are skipped, so the number in a message is the line's number
        // in the file.
        ++number;
        // A last line cut short is one cf was writing: left out.
        if (cut || line.empty())
            continue;
        std::string where = name + ": line " + std::to_string(number);
        // Checked before the parse, so an overlong or deeply nested line never reaches the JSON
        // parser.
        if (line.size() > log_bounds::longest_line || !nests_within(line, log_bounds::most_nesting))
            return {std::nullopt, where + ": not a line cf writes"};
        // With exceptions turned off a malformed line comes back as a discarded value, which the
        // next check refuses along with arrays and bare values.
        json event = json::parse(line, nullptr, false);
        if (event.is_discarded() || !event.is_object())
            return {std::nullopt, where + ": no JSON object"};
        std::string kind = event.value(key::event, std::string());
        // Drive and path come from the last scan start before the first track read; later ones are
        // passed over. A drive that is not a single character becomes '?'.
        if (kind == log_format::event::scan_start && !started) {
            std::string drive = event.value(key::drive, std::string());
            log.drive = drive.size() == 1 ? drive[0] : '?';
            log.path = event.value(key::path, std::string());
        }
        if (kind != log_format::event::scan_track)
            continue;
        // The order matters: `sectors` is set before it serves as the limit of `found`, so 19
        // found of 18 is refused. Without valid sectors the limit is 0, and the check below
        // refuses the line anyway. Heads count from 0, hence the limit one below their number.
        std::optional<std::uint64_t> cylinder = bounded(event, key::cylinder, log_bounds::most_cylinders),
                                     head = bounded(event, key::head, log_bounds::most_heads - 1),
                                     sectors = bounded(event, key::sectors, log_bounds::most_track_sectors * 32),
                                     found = bounded(event, key::found, sectors.value_or(0));
        auto t = event.find(key::t);
        if (!cylinder || !head || !sectors || !found || t == event.end() || !t->is_number() ||
            !std::isfinite(t->get<double>()))
            return {std::nullopt, where + ": a scan_track line without its track, its count or its time"};
        // Time zero is the first track read, not the start of the scan, so that read stands at 0
        // s.
        if (!started) {
            log.start = t->get<double>();
            started = true;
        }
        auto track = std::make_pair(static_cast<std::uint32_t>(*cylinder), static_cast<std::uint32_t>(*head));
        auto [it, fresh] = index.try_emplace(track, log.tracks.size());
        if (fresh)
            log.tracks.push_back({track.first, track.second, static_cast<std::uint32_t>(*sectors), {}});
        track_history &history = log.tracks[it->second];
        // The latest line's sector count replaces the earlier one, so a track is reported against
        // what its last read expected.
        history.sectors = static_cast<std::uint32_t>(*sectors);
        // A time before the first read, as after a clock set back, is held at 0 rather than going
        // negative.
        history.reads.push_back({std::max(0.0, t->get<double>() - log.start), static_cast<std::uint32_t>(*found)});
    }
    parsed.log = std::move(log);
    return parsed;
}

// Needs at least one read in each track, as parse_track_log leaves them. `name` is printed as
// given, while the drive's path, taken from the log, is made printable here.
std::string track_report(const track_log &log, const std::string &name)
{
    std::size_t reads = 0;
    double last = 0;
    for (const track_history &t : log.tracks) {
        reads += t.reads.size();
        last = std::max(last, t.reads.back().seconds);
    }
    std::string text = "cf: " + name + ": " + std::to_string(reads) + " reads of " +
                       std::to_string(log.tracks.size()) + " tracks of drive " + log.drive + ": over " +
                       seconds_text(last) + "\n";
    text += "cf: drive " + std::string(1, log.drive) + ": is " + printable(log.path) + "\n";
    text += "track      reads  found: last best worst mean; its count over time\n";
    for (const track_history &t : log.tracks) {
        // Started at the opposite ends so that the first read sets both: a single read of 17 gives
        // best 17 and worst 17.
        std::uint32_t best = 0, worst = UINT32_MAX;
        double sum = 0;
        for (const track_point &p : t.reads) {
            best = std::max(best, p.found);
            worst = std::min(worst, p.found);
            sum += p.found;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%-9s %6zu  %u/%u %u %u %.1f;", label(t).c_str(), t.reads.size(),
                      t.reads.back().found, t.sectors, best, worst, sum / static_cast<double>(t.reads.size()));
        text += line;
        // The count at the first read and at each change of it.
        std::size_t changes = 0;
        // Counts of 10, 10, 12, 10 give three entries, since a repeat is skipped but a return to
        // an old value is told. The first read is one of the twelve told; with 15 entries the line
        // ends "and 3 changes more".
        for (std::size_t i = 0; i < t.reads.size(); ++i) {
            if (i > 0 && t.reads[i].found == t.reads[i - 1].found)
                continue;
            ++changes;
            if (changes <= most_changes_told)
                text += " " + std::to_string(t.reads[i].found) + " at " + seconds_text(t.reads[i].seconds) + ",";
        }
        if (changes > most_changes_told)
            text += " and " + std::to_string(changes - most_changes_told) + " changes more,";
        // The first read is told for each track, so the text ends in a comma here, and the newline
        // takes its place.
        text.back() = '\n';
    }
    return text;
}

std::string track_picture_svg(const track_log &log)
{
    constexpr double width = 960, height = 480, left = 64, right = 120, top = 32, bottom = 48;
    const char *const colours[] = {"#c62828", "#1565c0", "#2e7d32", "#6a1b9a", "#ef6c00", "#00838f", "#5d4037",
                                   "#ad1457"};
    double last = 0;
    // Starts at 1 so that tracks with no sectors do not make the vertical scale divide by zero.
    std::uint32_t most = 1;
    for (const track_history &t : log.tracks) {
        last = std::max(last, t.reads.back().seconds);
        most = std::max(most, t.sectors);
    }
    // A log whose reads all stand at 0 s would divide by zero in x(), so the axis then spans one
    // second.
    if (last <= 0)
        last = 1;
    auto x = [&](double s) { return left + (width - left - right) * s / last; };
    // SVG counts y downwards, hence the 1 - found / most. The plot is 480 - 32 - 48 = 400 high, so
    // 9 found where `most` is 18 lies at 32 + 400 * 0.5 = 232.
    auto y = [&](double found) { return top + (height - top - bottom) * (1 - found / most); };
    char n[64];
    // Returns a copy, since one expression calls it several times and the calls share the buffer
    // `n`.
    auto num = [&](double v) {
        std::snprintf(n, sizeof n, "%.1f", v);
        return std::string(n);
    };
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                      "width=\"" + num(width) + "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) +
                      " " + num(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<title>Sectors found on each read of the listed tracks</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    // The axes: found sectors up, seconds across.
    svg += "<g id=\"axes\" stroke=\"#616161\"><line x1=\"" + num(left) + "\" y1=\"" + num(top) + "\" x2=\"" +
           num(left) + "\" y2=\"" + num(y(0)) + "\"/><line x1=\"" + num(left) + "\" y1=\"" + num(y(0)) + "\" x2=\"" +
           num(x(last)) + "\" y2=\"" + num(y(0)) + "\"/></g>\n";
    svg += "<text x=\"" + num(left - 8) + "\" y=\"" + num(y(most) + 4) + "\" text-anchor=\"end\">" +
           std::to_string(most) + "</text><text x=\"" + num(left - 8) + "\" y=\"" + num(y(0) + 4) +
           "\" text-anchor=\"end\">0</text>\n";
    svg += "<text x=\"" + num(x(last)) + "\" y=\"" + num(y(0) + 20) + "\" text-anchor=\"end\">" +
           seconds_text(last) + "</text><text x=\"" + num(left) + "\" y=\"" + num(y(0) + 20) + "\">0 s</text>\n";
    svg += "<text x=\"" + num(left) + "\" y=\"" + num(top - 12) + "\">sectors found</text>\n";
    for (std::size_t i = 0; i < log.tracks.size(); ++i) {
        const track_history &t = log.tracks[i];
        // Eight colours taken in turn: the ninth track has the first one's again, and the group's
        // title tells them apart.
        const char *colour = colours[i % std::size(colours)];
        // Without the space that label() puts in, as an XML id may not hold one.
        std::string id = "C" + std::to_string(t.cylinder) + "H" + std::to_string(t.head);
        svg += "<g id=\"" + id + "\"><title>" + label(t) + ": " + std::to_string(t.reads.size()) + " reads, last " +
               std::to_string(t.reads.back().found) + "/" + std::to_string(t.sectors) + "</title>";
        svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\" points=\"";
        for (const track_point &p : t.reads)
            svg += num(x(p.seconds)) + "," + num(y(p.found)) + " ";
        svg += "\"/></g>\n";
        double key_y = top + 16.0 * static_cast<double>(i);
        // The key stops at the bottom of the plot: rows are 16 apart from 32, so the 25th, at 416,
        // is the last below 432. Further tracks are still drawn, only without a row.
        if (key_y < height - bottom)
            svg += "<text x=\"" + num(width - right + 12) + "\" y=\"" + num(key_y) + "\" fill=\"" + colour + "\">" +
                   label(t) + "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

// Errors go to `err` alone, so `out` carries nothing but the report. The picture is written first,
// and if it is refused no report is printed.
std::optional<int> run_track_report(const std::string &path, const std::string *svg, std::FILE *out, std::FILE *err)
{
    // A log that holds no such read, or cannot be read, is reported by the log's own report.
    if (!names_track_reads(path))
        return std::nullopt;
    std::string text;
    if (read_regular_file(path, [&](std::string_view chunk) {
            text.append(chunk);
            return true;
        }))
        return std::nullopt;
    parsed_track_log parsed = parse_track_log(text, printable(path));
    auto say = [err](const std::string &line) { std::fprintf(err, "cf: %s\n", line.c_str()); };
    if (parsed.trouble) {
        say(parsed.trouble.why);
        return dos::exit_status::refused;
    }
    if (!parsed.log)
        return std::nullopt;
    const track_log &log = *parsed.log;
    if (svg) {
        // The log's drive goes to replace_file along with the log's own path, unless the log names
        // no path or a simulated drive.
        std::vector<drive_path> drives;
        if (!log.path.empty() && !is_simulated(log.path))
            drives.push_back({log.drive, log.path});
        if (problem refused = replace_file(*svg, track_picture_svg(log), {path}, drives)) {
            say("--svg " + printable(*svg) + ": " + refused.why);
            return dos::exit_status::refused;
        }
    }
    std::string report = track_report(log, printable(path));
    std::fwrite(report.data(), 1, report.size(), out);
    // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
    // that failed earlier. Without both checks a lost report would end in success.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        say(std::string("the report could not be written: ") + std::strerror(errno));
        return dos::exit_status::refused;
    }
    return dos::exit_status::success;
}

} // namespace linux_layer
