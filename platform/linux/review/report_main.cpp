#include "review/report_main.h"

#include "platform/shared/dos_codes.h"
#include "drives/simulated_drive.h"
#include "reports/log_format.h"
#include "review/log_contents.h"
#include "review/log_report.h"
#include "review/map_report_main.h"
#include "review/replace_file.h"
#include "review/report_json.h"
#include "review/svg_picture.h"
#include "review/track_report.h"
#include "text/printable.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace linux_layer {

namespace {

// The drives the log's reads name, which the picture must not reach: a live
// cf may be reading them now.  A relative path is taken from here and from
// the log's folder, as either may be where that cf ran.
void add_drives_of(const log_contents &contents, const std::string &log, std::set<std::pair<char, std::string>> &named)
{
    std::string::size_type slash = log.rfind('/');
    std::string log_folder = slash == std::string::npos ? "" : log.substr(0, slash + 1);
    for (const finished_read &done : contents.reads) {
        const continuous_read &read = done.read;
        if (read.path.empty() || is_simulated(read.path))
            continue;
        named.insert({read.drive, read.path});
        if (read.path.front() != '/' && !log_folder.empty())
            named.insert({read.drive, log_folder + read.path});
    }
    for (const scan_run &scan : contents.scans) {
        if (scan.path.empty() || is_simulated(scan.path))
            continue;
        named.insert({scan.drive, scan.path});
        if (scan.path.front() != '/' && !log_folder.empty())
            named.insert({scan.drive, log_folder + scan.path});
    }
}

struct given_log {
    std::string path, name; // as given, and as the report shows it
    log_contents contents;
};

bool written(std::FILE *out, const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), out);
    return std::fflush(out) == 0 && !std::ferror(out);
}

} // namespace

int run_report(const report_request &request, std::FILE *out, std::FILE *err)
{
    // The paths as the launcher's other messages show them: a control byte
    // of a file name escaped, so that it sends no escape sequence.
    auto say = [err](const std::string &line) { std::fprintf(err, "cf: %s\n", printable(line).c_str()); };
    // A scan's map (told from a log by its first line) and a log of listed
    // tracks have reports of their own, each alone, its picture in a file.
    if (request.logs.size() == 1 && !request.json && request.svg != "-") {
        const std::string &only = request.logs.front();
        const std::string *svg = request.svg.empty() ? nullptr : &request.svg;
        if (names_scan_map(only))
            return run_map_report(only, svg, out, err);
        if (std::optional<int> status = run_track_report(only, svg, out, err))
            return *status;
    }
    bool picture = !request.svg.empty(), text = !request.json && request.svg != "-";
    int status = dos::exit_status::success;
    std::vector<given_log> logs;
    // Each log in turn: its text as soon as it is read, where the text is
    // what standard output holds; else kept for the one document.
    for (const std::string &path : request.logs) {
        if (names_scan_map(path)) {
            say(path + ": a scan's map, reported alone, without --json, its picture in a file");
            status = dos::exit_status::refused;
            continue;
        }
        log_reading reading = read_log_file(path, std::to_string(log_format::version), picture);
        if (reading.error) {
            say(reading.error.why);
            status = dos::exit_status::refused;
            continue;
        }
        if (!reading.log.note.empty())
            say(reading.log.note);
        given_log log{path, printable(path), std::move(reading.log)};
        // The picture first: when it cannot be written, no report is printed.
        if (text && !picture && !written(out, (logs.empty() ? "" : "\n") + log_report(log.contents, log.name))) {
            std::fprintf(err, "cf: the report could not be written: %s\n", std::strerror(errno));
            return dos::exit_status::refused;
        }
        logs.push_back(std::move(log));
    }
    if (logs.empty() || (text && !picture))
        return status;
    std::vector<named_log> named;
    for (const given_log &log : logs)
        named.push_back({&log.contents, log.name});
    if (picture) {
        std::string svg = svg_picture(named);
        if (request.svg == "-") {
            if (!written(out, svg)) {
                std::fprintf(err, "cf: the picture could not be written: %s\n", std::strerror(errno));
                return dos::exit_status::refused;
            }
        } else {
            std::set<std::pair<char, std::string>> drives_named;
            std::vector<std::string> keep;
            for (const given_log &log : logs) {
                add_drives_of(log.contents, log.path, drives_named);
                keep.push_back(log.path);
            }
            std::vector<drive_path> drives;
            for (const auto &[letter, path] : drives_named)
                drives.push_back({letter, path});
            if (problem refused = replace_file(request.svg, svg, keep, drives)) {
                say("--svg " + request.svg + ": " + refused.why);
                return dos::exit_status::refused;
            }
        }
    }
    std::string report;
    if (request.json)
        report = report_json(named);
    else if (text)
        for (const given_log &log : logs)
            report += (report.empty() ? "" : "\n") + log_report(log.contents, log.name);
    if (!report.empty() && !written(out, report)) {
        std::fprintf(err, "cf: the report could not be written: %s\n", std::strerror(errno));
        return dos::exit_status::refused;
    }
    return status;
}

int run_report(const report_request &request) { return run_report(request, stdout, stderr); }

} // namespace linux_layer
