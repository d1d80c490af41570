/*
 * Breaks text into lines no wider than asked, writing straight into the report buffer. The text is
 * split at its newlines, and each line is then wrapped alone, so an indent found in one never
 * carries to the next.
 */
#include "text/line_wrap.h"

#include <algorithm>

namespace linux_layer {

namespace {

void add_span(report_text &out, std::string_view span)
{
    for (char ch : span)
        out.add(ch);
}

void add_blanks(report_text &out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out.add(' ');
}

void add_wrapped_line(report_text &out, std::string_view line, std::size_t width, std::size_t indent)
{
    std::size_t own = line.find_first_not_of(' ');
    if (own == std::string_view::npos || line.size() <= width) {
        add_span(out, line);
        return;
    }
    // Never so deep that a continuation has no room for a word.
    std::size_t deeper = own + indent < width / 2 ? own + indent : own;
    std::size_t lead = 0; // blanks before what is left of the line
    while (lead + line.size() > width) {
        // Searching from `room` itself accepts a blank just past the last column, as the text
        // before it still fits. At width 10, "hello world" breaks at index 5.
        std::size_t room = width - lead;
        std::size_t blank = line.find_last_of(' ', room);
        // A blank inside the line's own indent is no break between words.
        std::size_t first_word = lead == 0 ? own : 0;
        std::size_t cut = blank == std::string_view::npos || blank <= first_word ? room : blank;
        std::string_view kept = line.substr(0, cut);
        while (!kept.empty() && kept.back() == ' ')
            kept.remove_suffix(1);
        add_blanks(out, lead);
        add_span(out, kept);
        line.remove_prefix(cut);
        // With only blanks left the search gives npos, and the minimum turns that into the whole
        // rest, so no empty continuation line follows.
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        if (line.empty())
            return;
        out.add('\n');
        lead = deeper;
    }
    add_blanks(out, lead);
    add_span(out, line);
}

} // namespace

void add_wrapped(report_text &out, std::string_view lines, std::size_t width, std::size_t indent)
{
    while (!lines.empty()) {
        std::size_t end = lines.find('\n');
        add_wrapped_line(out, lines.substr(0, end), width, indent);
        // A newline is added only where one was found, so the output ends in one exactly when the
        // input does.
        if (end == std::string_view::npos)
            return;
        out.add('\n');
        lines.remove_prefix(end + 1);
    }
}

} // namespace linux_layer
