#include "review/report_main.h"

#include "platform/shared/dos_codes.h"
#include "reports/log_format.h"
#include "review/log_reader.h"
#include "review/log_report.h"
#include "review/replace_file.h"
#include "review/svg_picture.h"
#include "text/printable.h"

#include <cerrno>
#include <cstring>

namespace linux_layer {

int run_report(const std::string &log, const std::string *svg, std::FILE *out, std::FILE *err)
{
    // The paths as the launcher's other messages show them: a control byte
    // of a file name escaped, so that it sends no escape sequence.
    auto say = [err](const std::string &line) { std::fprintf(err, "cf: %s\n", printable(line).c_str()); };
    log_reading reading = read_log_file(log, std::to_string(log_format::version));
    if (reading.error) {
        say(reading.error.why);
        return dos::exit_status::refused;
    }
    if (!reading.log.note.empty())
        say(reading.log.note);
    std::string log_name = printable(log);
    // The picture first: when it cannot be written, the report is not printed either.
    if (svg) {
        std::string problem = replace_file(*svg, svg_picture(reading.log, log_name), log);
        if (!problem.empty()) {
            say("--svg " + *svg + ": " + problem);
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
