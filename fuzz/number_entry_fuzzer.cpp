// The numeric entry on any line: its value must be that of a plain reference
// conversion, "%u" with the rules of the entry.
#include "platform/shared/number_entry.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The rules written out the simple way: blanks, an optional plus, digits;
// beyond 65535 is 65535; anything else keeps the old value.
bool reference(const std::string &line, std::uint16_t &value)
{
    std::size_t i = line.find_first_not_of(" \t\v\f\r\n");
    if (i == std::string::npos)
        return false;
    if (line[i] == '+')
        ++i;
    std::size_t end = i;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9')
        ++end;
    if (end == i)
        return false;
    std::string digits = line.substr(i, end - i);
    digits.erase(0, digits.find_first_not_of('0'));
    value = digits.size() > 5 || (!digits.empty() && std::stoul(digits) > 65535)
                ? 65535
                : static_cast<std::uint16_t>(digits.empty() ? 0 : std::stoul(digits));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    std::string line = input.substr(0, input.find('\n')); // what one entry reads

    std::uint16_t expected = 4321, parsed = 4321, entered = 4321;
    bool converted = reference(line, expected);
    if (parse_number(line.data(), line.size(), parsed) != converted || parsed != expected)
        std::abort();

    // Through the line reader, as the platforms feed it: it stops at the end of the line.
    std::size_t at = 0;
    read_number_line(
        [&](unsigned char &byte) {
            if (at == input.size())
                return false;
            byte = static_cast<unsigned char>(input[at++]);
            return true;
        },
        entered);
    if (entered != expected || at != std::min(input.size(), line.size() + 1))
        std::abort();
    return 0;
}
