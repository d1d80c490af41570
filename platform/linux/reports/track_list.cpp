#include "reports/track_list.h"

#include "text/decimal.h"

#include <algorithm>
#include <string>

namespace linux_layer {

namespace {

std::optional<std::uint32_t> cylinder(std::string_view text)
{
    return parse_decimal<std::uint32_t>(text, 0, track_list::most_cylinder);
}

// The entries of the list as format_cylinders writes it: a run of three or
// more rising by one is one, any other cylinder one.
std::size_t written_entries(const std::vector<std::uint32_t> &c)
{
    std::size_t entries = 0;
    for (std::size_t i = 0; i < c.size(); ++entries) {
        std::size_t j = i;
        while (j + 1 < c.size() && c[j + 1] == c[j] + 1)
            ++j;
        i = j >= i + 2 ? j + 1 : i + 1;
    }
    return entries;
}

} // namespace

parsed_track_list parse_track_list(std::string_view text)
{
    parsed_track_list parsed;
    if (text.empty())
        return {{}, "an empty list"};
    // Each cylinder once: a row a track, and a round that reads each once.
    std::vector<bool> listed(std::size_t{track_list::most_cylinder} + 1);
    while (true) {
        std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        std::size_t dash = item.find('-');
        std::optional<std::uint32_t> from = cylinder(item.substr(0, dash));
        std::optional<std::uint32_t> to = dash == std::string_view::npos ? from : cylinder(item.substr(dash + 1));
        if (!from || !to)
            return {{}, "'" + std::string(item) + "' is no cylinder from 0 to 65535 nor a range of them such as 0-3"};
        if (*to < *from)
            return {{}, "the range " + std::string(item) + " runs backwards"};
        for (std::uint32_t c = *from; c <= *to; ++c) {
            if (listed[c])
                return {{}, "cylinder " + std::to_string(c) + " is listed twice"};
            listed[c] = true;
            parsed.list.cylinders.push_back(c);
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    // Counted as the map writes the list, so that a map's own line reads back.
    if (std::size_t entries = written_entries(parsed.list.cylinders); entries > track_list::most_entries)
        return {{}, "the list has " + std::to_string(entries) + " cylinders and ranges; at most " +
                        std::to_string(track_list::most_entries) + " fit a map's line"};
    return parsed;
}

void format_cylinders(const track_list &list, report_text &text)
{
    const std::vector<std::uint32_t> &c = list.cylinders;
    for (std::size_t i = 0; i < c.size();) {
        std::size_t j = i;
        while (j + 1 < c.size() && c[j + 1] == c[j] + 1)
            ++j;
        if (i > 0)
            text.add(',');
        text.number(c[i]);
        if (j >= i + 2) {
            text.add('-').number(c[j]);
            i = j + 1;
        } else {
            ++i;
        }
    }
}

} // namespace linux_layer
