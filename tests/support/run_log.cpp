#include "run_log.h"

#include "host.h"

#include <gtest/gtest.h>

namespace {

// A line that is JSON but no object has no kind, rather than throwing.
std::string kind_of(const log_event &event) { return event.is_object() ? event.value("event", "") : ""; }

} // namespace

std::vector<log_event> read_log_events(const std::string &path)
{
    std::vector<log_event> events;
    std::string text = read_file(path);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line of the log is cut short: " << text;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        try {
            events.push_back(nlohmann::json::parse(line));
        } catch (const nlohmann::json::exception &e) {
            ADD_FAILURE() << "not JSON: " << line << ": " << e.what();
        }
        start = end + 1;
    }
    return events;
}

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
    for (const log_event &event : events)
        kinds.push_back(kind_of(event));
    return kinds;
}
