// The lines of a JSON Lines text, such as cf's log, parsed: a line that is
// no JSON, or a last line without its newline, fails the test that reads it.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

inline std::vector<nlohmann::json> json_lines(const std::string &text)
{
    std::vector<nlohmann::json> lines;
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line is cut short";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        try {
            lines.push_back(nlohmann::json::parse(line));
        } catch (const nlohmann::json::exception &e) {
            ADD_FAILURE() << "not JSON: " << line.substr(0, 300) << ": " << e.what();
        }
        start = end + 1;
    }
    return lines;
}
