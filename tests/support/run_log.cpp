/*
 * Picks parsed log events by their "event" field. json_lines reports the lines that do not parse,
 * and they are absent from the lists here.
 */
#include "run_log.h"

#include "host.h"
#include "json_lines.h"

namespace {

// A line that is JSON but no object has no kind, rather than throwing.
std::string kind_of(const log_event &event) { return event.is_object() ? event.value("event", "") : ""; }

} // namespace

std::vector<log_event> read_log_events(const std::string &path) { return json_lines(read_file(path)); }

std::vector<log_event> events_of(const std::vector<log_event> &events, const std::string &kind)
{
    std::vector<log_event> found;
    for (const log_event &event : events)
        if (kind_of(event) == kind)
            found.push_back(event);
    return found;
}

std::vector<std::string> kinds_of(const std::vector<log_event> &events)
{
    std::vector<std::string> kinds;
    // Each event gives one entry, an empty string if it has no "event", so positions match those
    // in `events`.
    for (const log_event &event : events)
        kinds.push_back(kind_of(event));
    return kinds;
}
