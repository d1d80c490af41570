/*
 * Formats numbers, times and escaped strings into the caller's fixed buffer. Everything ends in
 * the one-character add, which alone appends bytes, checks the room and keeps the terminator, so
 * the other methods need no bounds checks on the buffer. Most methods return the object, which
 * lets calls be chained. Text that finds no room is dropped and remembered in a flag, which
 * shortening the text does not reset.
 */
#include "text/report_text.h"

#include "text/digits.h"
#include "text/printable.h"

#include <chrono>
#include <cstring>
#include <ctime>

namespace linux_layer {

namespace {

// The local time of a CLOCK_REALTIME reading, to the `Unit` below it.  Only
// the calendar's arithmetic on counts: no zone database, no locale, nothing
// allocated, so it serves in a signal handler.
template <typename Unit>
std::chrono::sys_time<Unit> local_time(std::chrono::sys_time<std::chrono::nanoseconds> at, long zone_offset_s)
{
    using namespace std::chrono;
    // Floor rounds towards the past even before 1970, where a plain cast would round up. The
    // offset is whole seconds, so adding it afterwards leaves the fraction right.
    return floor<Unit>(at) + seconds(zone_offset_s);
}

} // namespace

report_text &report_text::add(char ch)
{
    // The last byte stays free, so the text can always end in a terminator.
    if (length_ + 1 < size_)
        buffer_[length_++] = ch;
    else
        overflowed_ = true;
    // A buffer of size 0 gets no byte at all, not even the terminator.
    if (size_ > 0)
        buffer_[length_] = '\0';
    return *this;
}

report_text &report_text::add(const char *text)
{
    while (*text)
        add(*text++);
    return *this;
}

report_text &report_text::number(std::uint64_t value) { return digits(value, false); }

report_text &report_text::grouped(std::uint64_t value) { return digits(value, true); }

// The decimal digits of `value`, with a comma between groups of three when `grouping`.
report_text &report_text::digits(std::uint64_t value, bool grouping)
{
    char written[most_digits];
    const char *end = put_digits(written, value);
    for (const char *at = written; at < end; ++at) {
        add(*at);
        // The digits still to come decide the comma: in 5210 three are left after the 5, giving
        // 5,210.
        auto left = end - at - 1;
        if (grouping && left > 0 && left % 3 == 0)
            add(',');
    }
    return *this;
}

// `value` in `width` digits at least, zeros in front.
report_text &report_text::zero_padded(std::uint64_t value, unsigned width)
{
    char written[most_digits];
    const char *end = put_digits(written, value);
    for (auto length = static_cast<unsigned>(end - written); length < width; ++length)
        add('0');
    for (const char *at = written; at < end; ++at)
        add(*at);
    return *this;
}

report_text &report_text::decimal(std::uint64_t scaled, unsigned decimals)
{
    // `unit` fits in 64 bits up to 19 decimals. The remainder is padded so that its zeros survive:
    // (5, 2) gives 0.05, not 0.5.
    std::uint64_t unit = 1;
    for (unsigned i = 0; i < decimals; ++i)
        unit *= 10;
    number(scaled / unit);
    if (decimals == 0)
        return *this;
    return add('.').zero_padded(scaled % unit, decimals);
}

report_text &report_text::two_digits(unsigned value) { return zero_padded(value, 2); }

report_text &report_text::printable(const char *text)
{
    put_printable(text, std::strlen(text), [this](const char *piece, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            add(piece[i]);
    });
    return *this;
}

// One call takes one whole character and writes at most six bytes, so `out` has room. It touches
// no member, which lets json_string measure a text with it before writing.
std::size_t report_text::escaped(const char *&text, char (&out)[8])
{
    static const char hex[] = "0123456789abcdef";
    auto byte = static_cast<unsigned char>(*text);
    std::size_t n = 0;
    if (byte == '"' || byte == '\\') {
        out[n++] = '\\';
        out[n++] = *text++;
    } else if (byte < 0x20 || byte == 0x7F) {
        for (char c : {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 15]})
            out[n++] = c;
        ++text;
    } else if (byte < 0x80) {
        // strnlen stops at the terminator, so a sequence cut off by the end of the text is not
        // read past it.
        out[n++] = *text++;
    } else if (std::size_t length = utf8_length(reinterpret_cast<const unsigned char *>(text), strnlen(text, 4))) {
        while (length-- > 0)
            out[n++] = *text++;
    } else {
        // A path is any bytes; JSON wants UTF-8, so a byte that is none stands as U+FFFD.
        for (char c : {'\\', 'u', 'f', 'f', 'f', 'd'})
            out[n++] = c;
        ++text;
    }
    return n;
}

// The largest size_t as the limit means that the text is never cut.
report_text &report_text::json_string(const char *text) { return json_string(text, static_cast<std::size_t>(-1)); }

report_text &report_text::json_string(const char *text, std::size_t most)
{
    char one[8];
    // The full length has to be known before the first byte goes out, because room for the mark is
    // given up only when the text is too long. Both counts start at 2 for the quotes. With `most`
    // 20, a form of 20 bytes stays whole; a longer one keeps up to 10 bytes of text, then the
    // 8-byte mark.
    std::size_t whole = 2;
    for (const char *at = text; *at;)
        whole += escaped(at, one);
    // The quotes and what is kept, with room left for the mark.
    constexpr std::size_t mark_length = sizeof cut_mark - 1;
    std::size_t room = whole <= most ? whole : most > mark_length + 2 ? most - mark_length : 2;
    add('"');
    for (std::size_t used = 2; *text;) {
        std::size_t n = escaped(text, one);
        // Stopping between characters keeps an escape or a UTF-8 sequence from being split.
        if (used + n > room)
            break;
        used += n;
        for (std::size_t i = 0; i < n; ++i)
            add(one[i]);
    }
    if (whole > most)
        add(cut_mark);
    return add('"');
}

void report_text::shorten(std::size_t length)
{
    // A length beyond the present one changes nothing.
    if (length < length_) {
        length_ = length;
        buffer_[length_] = '\0';
    }
}

report_text &report_text::span(std::chrono::nanoseconds length)
{
    using namespace std::chrono;
    // The rounded value picks the form, so 59.96 s becomes 600 tenths and shows as "1 min 0 s",
    // never as "60.0 s". In the same way 3599.5 s rounds to 3600 and shows as "1 h 00 min".
    auto tenths = static_cast<std::uint64_t>((length + 50ms) / 100ms);
    if (tenths < 600)
        return decimal(tenths, 1).add(" s");
    auto s = static_cast<std::uint64_t>((length + 500ms) / 1s);
    if (s < 3600)
        return number(s / 60).add(" min ").number(s % 60).add(" s");
    std::uint64_t min = (s + 30) / 60;
    return number(min / 60).add(" h ").two_digits(static_cast<unsigned>(min % 60)).add(" min");
}

report_text &report_text::time_stamp(std::chrono::sys_time<std::chrono::nanoseconds> at, long zone_offset_s)
{
    using namespace std::chrono;
    auto local = local_time<milliseconds>(at, zone_offset_s);
    // The date comes from the shifted time, so it changes at local midnight.
    year_month_day date(floor<days>(local));
    // A 64-bit count of nanoseconds reaches from 1677 to 2262: the year has four digits.
    number(static_cast<std::uint64_t>(static_cast<int>(date.year()))).add('-');
    two_digits(static_cast<unsigned>(date.month())).add('-').two_digits(static_cast<unsigned>(date.day())).add('T');
    clock_time(at, zone_offset_s).add('.');
    zero_padded(static_cast<std::uint64_t>((local - floor<seconds>(local)).count()), 3);
    // The sign is written apart and the magnitude divided: -16200 s is 270 minutes, shown as
    // -04:30.
    long offset_min = (zone_offset_s < 0 ? -zone_offset_s : zone_offset_s) / 60;
    add(zone_offset_s < 0 ? '-' : '+');
    return two_digits(static_cast<unsigned>(offset_min / 60)).add(':').two_digits(static_cast<unsigned>(offset_min % 60));
}

report_text &report_text::clock_time(std::chrono::sys_time<std::chrono::nanoseconds> at, long zone_offset_s)
{
    using namespace std::chrono;
    auto local = local_time<seconds>(at, zone_offset_s);
    // Taking off the floored day leaves 0 to 86399 seconds, also for times before 1970.
    hh_mm_ss time(local - floor<days>(local));
    two_digits(static_cast<unsigned>(time.hours().count())).add(':');
    two_digits(static_cast<unsigned>(time.minutes().count())).add(':');
    return two_digits(static_cast<unsigned>(time.seconds().count()));
}

long local_zone_offset()
{
    time_t now = time(nullptr);
    tm local{};
    // Without a local time the offset falls back to 0, which is UTC.
    if (!localtime_r(&now, &local))
        return 0;
    return local.tm_gmtoff;
}

} // namespace linux_layer
