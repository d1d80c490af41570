// Test case names from text: letters and digits stay, anything else becomes
// one underscore, so the name reads like the text and is the same in every build.
#pragma once

#include <cctype>
#include <string>

inline std::string case_name(const std::string &text)
{
    std::string name;
    for (unsigned char c : text) {
        if (std::isalnum(c))
            name.push_back(static_cast<char>(c));
        else if (name.empty() || name.back() != '_')
            name.push_back('_');
    }
    return name.empty() ? "empty" : name;
}
