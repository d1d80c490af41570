#include "review/log_time.h"

#include "clock/clocks.h"
#include "text/report_text.h"

#include <cctype>

namespace linux_layer {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long days_from_civil(long long year, unsigned month, unsigned day)
{
    year -= month <= 2;
    long long era = (year >= 0 ? year : year - 399) / 400;
    auto year_of_era = static_cast<unsigned>(year - era * 400);
    unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<long long>(day_of_era) - 719468;
}

// Reads `count` digits at `at` into `value`; false when they are not there.
bool read_digits(const std::string &text, std::size_t &at, unsigned count, unsigned &value)
{
    value = 0;
    for (unsigned i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
            return false;
        value = value * 10 + static_cast<unsigned>(text[at] - '0');
    }
    return true;
}

bool expect(const std::string &text, std::size_t &at, char ch)
{
    if (at >= text.size() || text[at] != ch)
        return false;
    ++at;
    return true;
}

template <typename Fill> std::string text_of(Fill fill)
{
    char buffer[64];
    report_text text(buffer, sizeof buffer);
    fill(text);
    return {text.data(), text.size()};
}

} // namespace

std::optional<log_time> parse_log_time(const std::string &text)
{
    std::size_t at = 0;
    unsigned year, month, day, hour, minute, second;
    if (!read_digits(text, at, 4, year) || !expect(text, at, '-') || !read_digits(text, at, 2, month) ||
        !expect(text, at, '-') || !read_digits(text, at, 2, day) || !expect(text, at, 'T') ||
        !read_digits(text, at, 2, hour) || !expect(text, at, ':') || !read_digits(text, at, 2, minute) ||
        !expect(text, at, ':') || !read_digits(text, at, 2, second))
        return std::nullopt;
    // Nanoseconds since 1970 in 64 bits reach to 2262; the span between two
    // stamps must fit too.
    if (year < 1970 || year > 2200 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60)
        return std::nullopt;
    long long fraction_ns = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        long long scale = 100000000;
        std::size_t digits = 0;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, ++digits) {
            fraction_ns += (text[at] - '0') * scale;
            scale /= 10;
        }
        if (digits == 0)
            return std::nullopt;
    }
    long offset_s = 0;
    if (expect(text, at, 'Z')) {
        offset_s = 0;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        bool west = text[at++] == '-';
        unsigned offset_hours, offset_minutes;
        if (!read_digits(text, at, 2, offset_hours) || !expect(text, at, ':') ||
            !read_digits(text, at, 2, offset_minutes) || offset_hours > 23 || offset_minutes > 59)
            return std::nullopt;
        offset_s = static_cast<long>(offset_hours * 3600 + offset_minutes * 60) * (west ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    long long local_s = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return log_time{(local_s - offset_s) * 1000000000LL + fraction_ns, offset_s};
}

std::string clock_text(long long ns, long zone_offset_s)
{
    return text_of([&](report_text &t) { t.clock_time(wall_time(std::chrono::nanoseconds(ns)), zone_offset_s); });
}

std::string stamp_text(long long ns, long zone_offset_s)
{
    return text_of([&](report_text &t) { t.time_stamp(wall_time(std::chrono::nanoseconds(ns)), zone_offset_s); });
}

std::string date_text(long long ns, long zone_offset_s) { return stamp_text(ns, zone_offset_s).substr(0, 10); }

std::string zone_text(long zone_offset_s)
{
    std::string stamp = stamp_text(0, zone_offset_s);
    return stamp.substr(stamp.size() - 6);
}

std::string span_text(long long ns)
{
    return text_of([&](report_text &t) { t.span(std::chrono::nanoseconds(ns > 0 ? ns : 0)); });
}

} // namespace linux_layer
