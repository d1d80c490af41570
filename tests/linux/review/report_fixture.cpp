/*
 * Runs the report in-process on temporary files, so a test gets its status, output and messages as
 * plain strings. Both `report_of` forms open two such files, pass them to `run_report`, then read
 * them back; the picture's marks are cut out of SVG text by pattern, with no XML parser.
 */
#include "report_fixture.h"

#include "review/report_main.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

std::string log_fixture(const std::string &name) { return std::string(CF_LOG_FIXTURES) + "/" + name; }

namespace {

// Rewinds first, since the writing left the position at the end. It also closes the file, so each
// one can be read back only once.
std::string contents(std::FILE *file)
{
    std::string text;
    std::rewind(file);
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

} // namespace

report_run report_of(const std::string &log, const std::string *svg)
{
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    if (!out || !err)
        std::abort();
    int status = linux_layer::run_report({{log}, svg ? *svg : std::string(), false}, out, err);
    return {status, contents(out), contents(err)};
}

report_run report_of(const std::vector<std::string> &logs, const std::string &svg, bool json)
{
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    if (!out || !err)
        std::abort();
    int status = linux_layer::run_report({logs, svg, json}, out, err);
    return {status, contents(out), contents(err)};
}

std::vector<svg_mark> interval_marks(const std::string &svg)
{
    static const std::regex mark(R"(<rect id="[^"]*" class="interval"[^>]*>)");
    // Names hold only lower-case letters and hyphens, so an attribute such as `x1` is passed over.
    // The `re` delimiter is needed because the pattern itself contains `)"`.
    static const std::regex attribute(R"re(([a-z-]+)="([^"]*)")re");
    std::vector<svg_mark> marks;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), mark); m != std::sregex_iterator(); ++m) {
        svg_mark attributes;
        std::string element = m->str();
        for (auto a = std::sregex_iterator(element.begin(), element.end(), attribute); a != std::sregex_iterator(); ++a)
            attributes[(*a)[1]] = (*a)[2];
        marks.push_back(std::move(attributes));
    }
    return marks;
}
