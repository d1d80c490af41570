/*
 * Turns the start of a typed line into a 16-bit number in one left-to-right pass over blanks, one
 * optional plus sign and digits.
 */
#include "platform/number_entry.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

} // namespace

bool parse_number(const char *line, std::size_t length, std::uint16_t &value)
{
    std::size_t i = 0;
    while (i < length && is_blank(line[i]))
        ++i;
    if (i < length && line[i] == '+')
        ++i;
    if (i == length || line[i] < '0' || line[i] > '9')
        return false;
    std::uint32_t number = 0;
    for (; i < length && line[i] >= '0' && line[i] <= '9'; ++i) {
        number = number * 10 + static_cast<std::uint32_t>(line[i] - '0');
        // Clamping to 65536 each round keeps the next product at 655369 or less, far below 32-bit
        // overflow.
        if (number > 0xFFFF)
            number = 0xFFFF + 1; // stays saturated however many digits follow
    }
    value = number > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(number);
    return true;
}
