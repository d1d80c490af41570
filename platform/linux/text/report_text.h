// Text built into a fixed buffer, without allocation or stdio, so that the
// reports can be written from a signal handler as well as from the program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace linux_layer {

class report_text {
public:
    report_text(char *buffer, std::size_t size) : buffer_(buffer), size_(size) {}

    report_text &add(const char *text);
    report_text &add(char ch);
    report_text &number(std::uint64_t value);
    // With thousands separated by commas: 5,210.
    report_text &grouped(std::uint64_t value);
    // `scaled` in units of 10^-decimals: (60, 1) is 6.0.
    report_text &decimal(std::uint64_t scaled, unsigned decimals);
    // Two digits at least, as in a clock.
    report_text &two_digits(unsigned value);
    // The text as a JSON string, quotes and escapes included.
    report_text &json_string(const char *text);
    // The same in `most` bytes at most (room for the quotes and the mark
    // below): a longer text keeps what fits and ends in the mark, inside the
    // quotes, so that the line stays JSON.
    report_text &json_string(const char *text, std::size_t most);
    static constexpr const char cut_mark[] = "...[cut]";
    // Text from outside cf, its control bytes shown escaped (printable.h).
    report_text &printable(const char *text);
    // A span of time as people say it: 4.2 s, 17 min 22 s, 3 h 05 min.  Not negative.
    report_text &span(std::chrono::nanoseconds length);
    // ISO 8601 with milliseconds and the zone's offset: 2026-12-22T17:01:02.345+01:00.
    report_text &time_stamp(std::chrono::sys_time<std::chrono::nanoseconds> at, long zone_offset_s);
    // The local time of day: 17:01:02.
    report_text &clock_time(std::chrono::sys_time<std::chrono::nanoseconds> at, long zone_offset_s);

    const char *data() const { return buffer_; }
    std::size_t size() const { return length_; }
    void clear() { length_ = 0; }
    // Some text found no room in the buffer and is missing.
    bool overflowed() const { return overflowed_; }
    // Back to its first `length` bytes.
    void shorten(std::size_t length);

private:
    report_text &digits(std::uint64_t value, bool grouping);
    report_text &zero_padded(std::uint64_t value, unsigned width);
    // The JSON form of the character at `text` into `out`; `text` moves past it.
    static std::size_t escaped(const char *&text, char (&out)[8]);

    char *buffer_;
    std::size_t size_;
    std::size_t length_ = 0;
    bool overflowed_ = false;
};

// The local zone's offset from UTC now, in seconds.  Not for a signal
// handler: the reports keep the value found before.
long local_zone_offset();

} // namespace linux_layer
