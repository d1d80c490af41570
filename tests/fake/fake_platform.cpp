/*
 * These platform calls work on one heap-allocated fake_platform, which fake() creates on first use
 * and reset_fake() replaces. Calls that ask for input consume its scripted queues, while output
 * and requests are appended to its records. The shared events list keeps the relative order of
 * polls, reads, keys and prints. A test resets first, fills in the script, runs the code and then
 * inspects the same object.
 */
#include "fake/fake_platform.h"

#include "platform/shared/number_entry.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

fake_platform *current = nullptr;

void print_to(std::string &channel, bool console, const char *format, va_list args)
{
    char text[512];
    int n = std::vsnprintf(text, sizeof text, format, args);
    channel.append(text, static_cast<std::size_t>(n));
    if (console)
        fake().console.append(text, static_cast<std::size_t>(n));
    // One entry per call, whatever the channel or length, so standard error output also counts as
    // "print".
    fake().events.push_back("print");
}

} // namespace

fake_platform &fake()
{
    if (!current)
        current = new fake_platform;
    return *current;
}

// References taken from fake() before this call dangle after it.
void reset_fake()
{
    delete current;
    current = new fake_platform;
}

disk_types get_disk_types() { return fake().types; }

std::uint16_t get_default_drive() { return fake().default_drive; }

void set_default_drive(std::uint16_t drive)
{
    // Recorded even when the drive does not exist. With drives {1, 2} and default 1, asking for 3
    // logs the call but leaves 1 in place.
    fake().set_drive_calls.push_back(drive);
    if (fake().existing_drives.count(drive))
        fake().default_drive = drive;
}

read_outcome absolute_read(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector,
                           void *buffer)
{
    fake_platform &f = fake();
    f.events.push_back("read");
    // Taken before the read is recorded, so the first read gets outcome 0; with two outcomes,
    // three reads get 0, 1, 0. The buffer's contents are left untouched.
    std::size_t pass = f.reads.size();
    f.reads.push_back({drive_index, count, first_sector, buffer});
    if (f.outcomes.empty())
        return {false, 0};
    return f.outcomes[pass % f.outcomes.size()];
}

bool key_waiting()
{
    fake_platform &f = fake();
    f.events.push_back("poll");
    ++f.waiting_polls;
    // Once the script is used up, one last key (Q) waits, as at the end of a scripted run.
    return static_cast<int>(f.reads.size()) >= f.passes_before_key && (!f.keys.empty() || !f.end_key_taken);
}

static std::uint8_t take_key()
{
    fake_platform &f = fake();
    f.events.push_back("key");
    if (f.keys.empty()) {
        // Stops key_waiting from reporting the final Q again, though a further read still returns
        // Q.
        f.end_key_taken = true;
        return 'Q';
    }
    std::uint8_t key = f.keys.front();
    f.keys.pop_front();
    return key;
}

std::uint8_t read_key_echo()
{
    // Runs before the key is taken, so the hook sees the screen as it stands at the prompt and can
    // still add keys.
    if (fake().before_each_key)
        fake().before_each_key();
    std::uint8_t key = take_key();
    fake().screen.push_back(static_cast<char>(key));
    return key;
}

std::uint8_t read_key() { return take_key(); }

void console_out(char ch)
{
    fake().screen.push_back(ch);
    fake().console.push_back(ch);
    fake().events.push_back("print");
}

void console_print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_to(fake().screen, true, format, args);
    va_end(args);
}

void stdout_print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_to(fake().screen, false, format, args);
    va_end(args);
}

void stderr_print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print_to(fake().error_output, false, format, args);
    va_end(args);
}

void read_number(std::uint16_t &value)
{
    fake_platform &f = fake();
    if (f.numbers_from_keys) {
        read_number_line(
            [&f](unsigned char &byte) {
                if (f.keys.empty())
                    return false;
                byte = f.keys.front();
                f.keys.pop_front();
                return true;
            },
            value);
        return;
    }
    // With no line left, the caller's value stays as it was.
    if (f.lines.empty())
        return;
    std::string line = f.lines.front();
    f.lines.pop_front();
    parse_number(line.data(), line.size(), value);
}

void *obtain_buffer(std::uint16_t bytes)
{
    fake_platform &f = fake();
    // Logged before the memory check, so a refused request shows here but not in buffers_held.
    f.buffer_sizes.push_back(bytes);
    if (f.out_of_memory)
        return nullptr;
    ++f.buffers_held;
    // malloc(0) may return null, which a caller would take for lack of memory.
    return std::malloc(bytes ? bytes : 1);
}

void release_buffer(void *buffer)
{
    --fake().buffers_held;
    std::free(buffer);
}

void end_abnormally()
{
    // A death test watches for this: the message must already be on standard error.
    if (write(STDERR_FILENO, fake().error_output.data(), fake().error_output.size()) < 0)
        _exit(4);
    // _exit skips exit handlers; status 3 means the message was written, 4 that writing it failed.
    _exit(3);
}
