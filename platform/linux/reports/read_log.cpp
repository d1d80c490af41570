/*
 * Writes the events of a read to an append-only file, one JSON object a line. open_log checks the
 * file and sets log_fd, and the event functions do nothing while that is -1. Each of them starts
 * its object with begin_event, adds fields that open with a comma, closes the brace and hands the
 * text to write_line. All events are built in the one static line buffer, so one must be written
 * before the next is begun. The first write that fails closes the file for good and leaves its
 * errno for log_failure.
 */
#include "reports/read_log.h"

#include "drives/errno_map.h"
#include "reports/own_failures.h"
#include "reports/run_place.h"
#include "src/error_texts.h"
#include "text/report_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

namespace {

// A pass that failed for cf's own reasons: its text as cf's, the DOS code
// the screen showed, and the errno by name.
void add_own_failure_fields(report_text &text, int own_errno)
{
    // The sentence is put together in a buffer of its own, because json_string takes a finished
    // string.
    char buffer[128];
    report_text why(buffer, sizeof buffer);
    add_own_failure(why, own_errno);
    text.add("\"text\":").json_string(why.data());
    text.add(",\"code\":").number(map_errno(own_errno).code & 0xFF);
    // An errno the C library has no name for gives an empty string here, so the field is present
    // either way.
    text.add(",\"cf_errno\":\"").add(own_failure_name(own_errno)).add('"');
}

// -1 means that no log is open: none was asked for, it was refused, or a write failed.
int log_fd = -1;
int write_error = 0; // the errno that made the log give up
char path_text[4096];

// One event: the start names the path, a stop lists every failure text.
char line[16384];

void write_line(report_text &text)
{
    // The newline goes into the buffer first, so that object and line end go out together, in one
    // write where the system takes it whole.
    text.add('\n');
    const char *bytes = text.data();
    std::size_t left = text.size();
    while (left > 0 && log_fd >= 0) {
        ssize_t n = write(log_fd, bytes, left);
        // A signal that interrupts the write before a byte is out is no failure, so the same bytes
        // are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so it is recorded as a full disk. The errno is
            // saved before close, which may change it.
            write_error = n < 0 ? errno : ENOSPC;
            close(log_fd);
            log_fd = -1;
            return;
        }
        // A write may take only part of the line; the loop goes on with the rest.
        bytes += n;
        left -= static_cast<std::size_t>(n);
    }
}

report_text begin_event(const char *event, long long realtime, long zone_offset_s)
{
    report_text text(line, sizeof line);
    // The object is left open: the caller adds its fields and the closing brace.
    text.add("{\"event\":\"").add(event).add("\",\"time\":\"").time_stamp(realtime, zone_offset_s).add('"');
    return text;
}

void add_ms(report_text &text, std::uint64_t ns)
{
    // Adding 500 rounds to the nearest microsecond: 1,234,567 ns becomes 1235, written as 1.235.
    text.decimal((ns + 500) / 1000, 3); // ms to the microsecond
}

void add_time_or_null(report_text &text, const read_counts &c, long long monotonic, long zone_offset_s)
{
    // A negative time stands for a failure that never happened.
    if (monotonic < 0)
        text.add("null");
    else
        text.add('"').time_stamp(c.realtime_of(monotonic), zone_offset_s).add('"');
}

void add_counts(report_text &text, const read_counts &c, long zone_offset_s)
{
    text.add(",\"passes\":").number(c.passes).add(",\"failed\":").number(c.failed);
    // In steps of a thousandth of a percent: 312 failed of 5,210 passes make 5988, written as
    // 5.988.
    text.add(",\"failed_percent\":").decimal(rounded_share(c.failed, c.passes, 100000), 3);
    text.add(",\"soft\":");
    // Null tells a reader that tries were never reported, where 0 would claim that no pass was
    // soft. The slow count below does the same for device times.
    if (c.tries_known)
        text.number(c.soft);
    else
        text.add("null");
    text.add(",\"slow\":");
    if (c.device_timed)
        text.number(c.slow);
    else
        text.add("null");
    text.add(",\"changes\":").number(c.changes);
    std::uint64_t elapsed = static_cast<std::uint64_t>(c.end_ns - c.start_ns);
    text.add(",\"seconds\":").decimal((elapsed + 500000) / 1000000, 3);
    // The factor is 10^9 ns a second times 1000 for the three decimals: 300 passes in 60 s give
    // 5000, written as 5.000. It is done in double because the product would overflow 64 bits
    // after some 18 million passes. No elapsed time gives 0 and no division.
    text.add(",\"passes_per_s\":")
        .decimal(elapsed ? static_cast<std::uint64_t>(static_cast<double>(c.passes) * 1e12 / static_cast<double>(elapsed)) : 0, 3);
    text.add(",\"mean_ms\":");
    add_ms(text, c.mean_pass_ns());
    text.add(",\"longest_ms\":");
    add_ms(text, c.longest_ns);
    text.add(",\"longest_good_run\":").number(c.longest_good_run);
    text.add(",\"first_failure\":");
    add_time_or_null(text, c, c.first_failure_ns, zone_offset_s);
    text.add(",\"last_failure\":");
    add_time_or_null(text, c, c.last_failure_ns, zone_offset_s);
    text.add(",\"failures\":[");
    // Shared by both loops below, so that the comma is right even when the first one wrote
    // nothing.
    bool first = true;
    for (unsigned code = 0; code < 256; ++code) {
        if (c.by_code[code] == 0)
            continue;
        if (!first)
            text.add(',');
        first = false;
        text.add("{\"text\":").json_string(error_text(static_cast<std::uint16_t>(code)));
        text.add(",\"code\":").number(code).add(",\"passes\":").number(c.by_code[code]).add('}');
    }
    // cf's own failures follow in the same array; their cf_errno field tells them from the disk's.
    for (int own = 0; own < own_errno_kinds; ++own) {
        if (c.own_failed[own] == 0)
            continue;
        if (!first)
            text.add(',');
        first = false;
        text.add('{');
        add_own_failure_fields(text, own_errnos[own]);
        text.add(",\"passes\":").number(c.own_failed[own]).add('}');
    }
    text.add(']');
}

// Device and inode together identify a file, so a drive's image is recognised under another name
// or through a link.
bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The reason the log may not be the file `info`, or null.
const char *unfit_log(const struct stat &info, const std::optional<std::string> (&drive_paths)[26])
{
    if (S_ISBLK(info.st_mode))
        return "a block device; cf never writes to a disk";
    for (const auto &drive_path : drive_paths) {
        struct stat drive_info;
        // Drive letters without a path are passed over, and so are paths that cannot be looked up.
        if (drive_path && stat(drive_path->c_str(), &drive_info) == 0 && same_file(info, drive_info))
            return "the image of a drive; cf never writes to a disk";
    }
    return nullptr;
}

} // namespace

std::string open_log(const std::string &path, const std::optional<std::string> (&drive_paths)[26])
{
    // No path means that no log was wanted: an empty string is returned, as on success, and
    // logging() stays false.
    if (path.empty())
        return {};
    // The name must fit path_text with its terminating zero, so 4095 bytes is the longest.
    if (path.size() >= sizeof path_text)
        return "--log " + path + ": the name is too long";
    struct stat info;
    // Checked before the open, so that an unfit file already there is never opened for writing. A
    // name that cannot be looked up goes on to the open, which creates the file or gives the
    // reason.
    if (stat(path.c_str(), &info) == 0)
        if (const char *why = unfit_log(info, drive_paths))
            return "--log " + path + ": " + why;
    // O_APPEND puts each write at the end of the file, so the lines of earlier runs stay.
    // O_CLOEXEC keeps the descriptor from programs started later, and O_NOCTTY keeps a terminal
    // given as the log from becoming the controlling one.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        return "--log " + path + ": " + std::strerror(errno);
    // Checked again on the descriptor, since the name may have come to mean another file between
    // the two calls.
    const char *why = fstat(fd, &info) != 0 ? std::strerror(errno) : unfit_log(info, drive_paths);
    if (why) {
        close(fd);
        return "--log " + path + ": " + why;
    }
    // Set only after every check has passed, so a refused file is never written to.
    log_fd = fd;
    std::memcpy(path_text, path.c_str(), path.size() + 1);
    return {};
}

bool logging() { return log_fd >= 0; }

void log_start(const read_counts &c, const char *path, long zone_offset_s)
{
    if (log_fd < 0)
        return;
    // Stamped with the recorded start of the read, not the moment of writing.
    report_text text = begin_event("start", c.realtime_at_start_ns, zone_offset_s);
    text.add(",\"drive\":\"").add(static_cast<char>('A' + c.drive_index)).add("\",\"path\":").json_string(path);
    // Worked out in 32 bits, as the sum can pass 65535. Sectors from 10 with a count of 5 end at
    // 14; with a count of 0 the last equals the first, which avoids 10 + 0 - 1.
    std::uint32_t last = c.count ? std::uint32_t{c.first_sector} + c.count - 1 : c.first_sector;
    text.add(",\"first_sector\":").number(c.first_sector).add(",\"last_sector\":").number(last);
    text.add(",\"sectors\":").number(c.count).add(",\"geometry\":");
    if (c.shape.known()) {
        text.add("{\"cylinders\":").number(c.shape.cylinders).add(",\"heads\":").number(c.shape.heads);
        text.add(",\"sectors\":").number(c.shape.sectors).add(",\"sector_bytes\":").number(c.shape.sector_bytes).add('}');
    } else {
        text.add("null");
    }
    text.add(",\"place\":");
    char place_buffer[64];
    report_text where(place_buffer, sizeof place_buffer);
    // The place is built apart, so that its quotes are written only when there is one, and null
    // otherwise.
    if (c.count > 0 && add_run_place(where, c.shape, c.first_sector, c.count))
        text.add('"').add(where.data()).add('"');
    else
        text.add("null");
    text.add('}');
    write_line(text);
}

void log_outcome(const read_counts &c, const pass_facts &facts, const pass_verdict &verdict, long zone_offset_s)
{
    if (log_fd < 0)
        return;
    report_text text = begin_event("outcome", c.realtime_of(facts.end_ns), zone_offset_s);
    text.add(",\"pass\":").number(c.passes);
    // Indexed by the value of pass_kind, so the order must match that enum.
    static const char *const kinds[] = {"good", "soft", "failed"};
    text.add(",\"outcome\":\"").add(kinds[static_cast<int>(verdict.kind)]).add('"');
    // Both branches split the 16-bit code alike for the status, its high byte: 0x8002 has status
    // 128 and low byte 2. Here the code field comes from the errno instead. Passes that read carry
    // none of these fields.
    if (verdict.kind == pass_kind::failed && facts.own_errno) {
        text.add(',');
        add_own_failure_fields(text, facts.own_errno);
        text.add(",\"status\":").number(facts.outcome.code >> 8);
    } else if (verdict.kind == pass_kind::failed) {
        text.add(",\"text\":").json_string(error_text(facts.outcome.code));
        text.add(",\"code\":").number(facts.outcome.code & 0xFF).add(",\"status\":").number(facts.outcome.code >> 8);
    }
    text.add(",\"ms\":");
    add_ms(text, static_cast<std::uint64_t>(facts.end_ns - facts.start_ns));
    text.add(",\"tries\":");
    if (facts.tries >= 1)
        text.number(static_cast<std::uint64_t>(facts.tries));
    else
        text.add("null");
    // Unlike tries, which becomes null, the device fields are left out when no time was told. 1500
    // us is written as 1.500.
    if (facts.device_us >= 0)
        text.add(",\"device_ms\":").decimal(static_cast<std::uint64_t>(facts.device_us), 3).add(",\"slow\":").add(verdict.slow ? "true" : "false");
    text.add('}');
    write_line(text);
}

void log_heartbeat(const read_counts &c, long zone_offset_s)
{
    if (log_fd < 0)
        return;
    // Stamped with the end of the last pass counted, the moment up to which the counts hold.
    report_text text = begin_event("heartbeat", c.realtime_of(c.end_ns), zone_offset_s);
    add_counts(text, c, zone_offset_s);
    text.add('}');
    write_line(text);
}

void log_stop(const read_counts &c, const char *by, long zone_offset_s)
{
    if (log_fd < 0)
        return;
    // Takes the wall clock now, as the read may end some time after its last pass. The text in
    // `by` is written without escaping, so it must need none.
    report_text text = begin_event("stop", realtime_ns(), zone_offset_s);
    text.add(",\"by\":\"").add(by).add('"');
    add_counts(text, c, zone_offset_s);
    text.add('}');
    write_line(text);
}

int log_failure() { return write_error; }

// Still names the file after a failed write, as write_line resets only log_fd.
const char *log_path() { return path_text; }

} // namespace linux_layer
