// The run log (--log) as the tests read it: one parsed JSON event a line, so
// that a test checks the fields of an event, not where bytes stand in the file.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using log_event = nlohmann::json;

// Every event of the log at `path`, in order.  A line that is no JSON, or a
// last line without its newline (written in part), fails the test.
std::vector<log_event> read_log_events(const std::string &path);

// The events whose "event" is `kind` ("start", "outcome", "heartbeat", "stop").
std::vector<log_event> events_of(const std::vector<log_event> &events, const std::string &kind);

// The "event" of each, in order: the shape of a log at a glance.
std::vector<std::string> kinds_of(const std::vector<log_event> &events);
