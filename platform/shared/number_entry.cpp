/*
 * Scans a line as a state machine that only moves forward, from blanks through sign and digits to
 * done. Characters go in through feed, and result is asked once the line has ended.
 */
#include "platform/shared/number_entry.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::uint32_t largest = 0xFFFF;

} // namespace

void number_scanner::feed(char c)
{
    switch (phase_) {
    case phase::blanks:
        if (is_blank(c))
            return;
        if (c == '+') {
            phase_ = phase::sign;
            return;
        }
        [[fallthrough]];
    // A digit is accepted in any of these phases and leads to digits, where a blank or '+' ends
    // the number: `12 3` gives 12.
    case phase::sign:
    case phase::digits:
        if (!is_digit(c)) {
            phase_ = phase::done;
            return;
        }
        phase_ = phase::digits;
        any_digit_ = true;
        number_ = number_ * 10 + static_cast<std::uint32_t>(c - '0');
        if (number_ > largest)
            number_ = largest + 1; // stays saturated however many digits follow
        return;
    case phase::done:
        return;
    }
}

bool number_scanner::result(std::uint16_t &value) const
{
    // Tells a typed 0 from a line without a number, as number_ is 0 in both cases.
    if (!any_digit_)
        return false;
    value = static_cast<std::uint16_t>(number_ > largest ? largest : number_);
    return true;
}

bool parse_number(const char *line, std::size_t length, std::uint16_t &value)
{
    number_scanner scanner;
    for (std::size_t i = 0; i < length; ++i)
        scanner.feed(line[i]);
    return scanner.result(value);
}
