/*
 * Parses the ISO 8601 stamps of a log into an instant and the writer's zone offset, and formats
 * instants back in a given offset. parse_log_time goes through the text once with a single
 * position, `at`, which read_digits and expect move forward, and accepts it only if it ends
 * exactly there. The formatting functions share text_of; date_text and zone_text cut their part
 * out of the full stamp and so depend on its layout.
 */
#include "review/log_time.h"

#include "text/report_text.h"

#include <algorithm>
#include <cctype>

namespace linux_layer {

namespace {

// Reads `count` digits at `at` into `value`; false when they are not there.
bool read_digits(const std::string &text, std::size_t &at, unsigned count, unsigned &value)
{
    value = 0;
    for (unsigned i = 0; i < count; ++i, ++at) {
        // The cast matters: std::isdigit is undefined for a negative char, which a byte above 127
        // can be.
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
            return false;
        value = value * 10 + static_cast<unsigned>(text[at] - '0');
    }
    return true;
}

// Moves on only when the character matches, so a failed call can also serve as a test, as for the
// optional "Z".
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
    std::chrono::nanoseconds fraction{0};
    if (at < text.size() && text[at] == '.') {
        ++at;
        // Each digit is worth a tenth of the one before: ".796" adds 700, 90 and 6 ms. After nine
        // digits the worth is 0, so further digits are passed over without effect.
        std::chrono::nanoseconds digit_worth = std::chrono::milliseconds(100);
        std::size_t digits = 0;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, ++digits) {
            fraction += (text[at] - '0') * digit_worth;
            digit_worth /= 10;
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
        // Positive east of Greenwich: "+01:00" gives 3600, "-05:30" gives -19800.
        offset_s = static_cast<long>(offset_hours * 3600 + offset_minutes * 60) * (west ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    namespace chrono = std::chrono;
    // A day past the month's last (2027-02-31) goes on into the next month.
    chrono::year_month_day date{chrono::year(static_cast<int>(year)), chrono::month(month), chrono::day(day)};
    chrono::sys_seconds local =
        chrono::sys_days(date) + chrono::hours(hour) + chrono::minutes(minute) + chrono::seconds(second);
    // The offset is subtracted to get from local time to UTC: 17:35:53+01:00 is the instant
    // 16:35:53 UTC.
    return log_time{local - chrono::seconds(offset_s) + fraction, offset_s};
}

std::string clock_text(wall_time at, long zone_offset_s)
{
    return text_of([&](report_text &t) { t.clock_time(at, zone_offset_s); });
}

std::string stamp_text(wall_time at, long zone_offset_s)
{
    return text_of([&](report_text &t) { t.time_stamp(at, zone_offset_s); });
}

std::string date_text(wall_time at, long zone_offset_s) { return stamp_text(at, zone_offset_s).substr(0, 10); }

// The instant does not matter here, only the last six characters of its stamp, the "+01:00".
std::string zone_text(long zone_offset_s)
{
    std::string stamp = stamp_text(wall_time(), zone_offset_s);
    return stamp.substr(stamp.size() - 6);
}

std::string span_text(std::chrono::nanoseconds length)
{
    // A negative length, as when a log's stamps run backwards, is shown as zero.
    return text_of([&](report_text &t) { t.span(std::max(length, std::chrono::nanoseconds::zero())); });
}

} // namespace linux_layer
