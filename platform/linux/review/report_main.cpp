#include "review/report_main.h"

#include "platform/shared/dos_codes.h"
#include "drives/simulated_drive.h"
#include "reports/log_format.h"
#include "review/log_contents.h"
#include "review/log_report.h"
#include "review/map_report_main.h"
#include "review/replace_file.h"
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
std::vector<drive_path> drives_of(const log_contents &contents, const std::string &log)
{
    std::string::size_type slash = log.rfind('/');
    std::string log_folder = slash == std::string::npos ? "" : log.substr(0, slash + 1);
    std::set<std::pair<char, std::string>> named;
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
    std::vector<drive_path> drives;
    for (const auto &[letter, path] : named)
        drives.push_back({letter, path});
    return drives;
}

} // namespace

int run_report(const std::string &log, const std::string *svg, std::FILE *out, std::FILE *err)
{
    // The paths as the launcher's other messages show them: a control byte
    // of a file name escaped, so that it sends no escape sequence.
    // A scan's map is told from a log by its first line.
    if (names_scan_map(log))
        return run_map_report(log, svg, out, err);
    auto say = [err](const std::string &line) { std::fprintf(err, "cf: %s\n", printable(line).c_str()); };
    if (std::optional<int> status = run_track_report(log, svg, out, err))
        return *status;
    log_reading reading = read_log_file(log, std::to_string(log_format::version), svg != nullptr);
    if (reading.error) {
        say(reading.error.why);
        return dos::exit_status::refused;
    }
    if (!reading.log.note.empty())
        say(reading.log.note);
    std::string log_name = printable(log);
    // The picture first: when it cannot be written, the report is not printed either.
    if (svg) {
        if (problem refused = replace_file(*svg, svg_picture(reading.log, log_name), log, drives_of(reading.log, log))) {
            say("--svg " + *svg + ": " + refused.why);
            return dos::exit_status::refused;
        }
    }
    std::string text = log_report(reading.log, log_name);
    std::fwrite(text.data(), 1, text.size(), out);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "cf: the report could not be written: %s\n", std::strerror(errno));
        return dos::exit_status::refused;
    }
    return dos::exit_status::success;
}

int run_report(const std::string &log, const std::string *svg) { return run_report(log, svg, stdout, stderr); }

} // namespace linux_layer
