// The DOS services of platform.h on Linux, each a few lines over the
// folders that do the work: drives/ for the disks, terminal/ for the keys and
// the screen, reports/ beside every continuous read, exits/ for the end.
#include "drives/drive_table.h"
#include "exits/abnormal_end.h"
#include "platform/platform.h"
#include "reports/read_reports.h"
#include "terminal/keyboard.h"
#include "terminal/screen_output.h"

#include <cstdlib>
#include <unistd.h>

namespace {

// Direct I/O wants the buffer aligned to the device's block; a page covers every one.
constexpr std::size_t buffer_alignment = 4096;

} // namespace

disk_types get_disk_types() { return linux_layer::drives().types; }

std::uint16_t get_default_drive() { return linux_layer::drives().default_drive; }

void set_default_drive(std::uint16_t drive)
{
    linux_layer::drive_table &table = linux_layer::drives();
    if (drive >= 1 && drive <= linux_layer::drive_letters && table.drives[drive - 1].exists)
        table.default_drive = drive;
}

read_outcome absolute_read(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer)
{
    return linux_layer::counted_pass(drive_index, count, first_sector, buffer);
}

// A key check paints what has changed, as far as the terminal takes it now;
// every read that may wait paints it all first (ANSI mode).
bool key_waiting()
{
    linux_layer::show_screen();
    return linux_layer::key_ready();
}

std::uint8_t read_key()
{
    linux_layer::settle_screen();
    return linux_layer::next_key();
}

std::uint8_t read_key_echo()
{
    linux_layer::settle_screen();
    std::uint8_t key = linux_layer::next_key();
    linux_layer::echo_key(key);
    return key;
}

void read_number(std::uint16_t &value)
{
    linux_layer::settle_screen();
    linux_layer::read_typed_number(value);
}

void console_out(char ch) { linux_layer::write_screen(&ch, 1); }

// The console and standard output are one stream here, the terminal, so
// both prints write the same bytes in the order the program wrote them: the
// outcome line and the menu can never overtake each other.
void console_print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    linux_layer::print_screen(format, args);
    va_end(args);
}

void stdout_print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    linux_layer::print_screen(format, args);
    va_end(args);
}

void stderr_print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    linux_layer::print_error(format, args);
    va_end(args);
}

// The buffer's span is the continuous read's: the reports count the passes
// between the two calls.
void *obtain_buffer(std::uint16_t bytes)
{
    linux_layer::begin_continuous_read();
    linux_layer::begin_key_checks_of_a_read();
    // aligned_alloc wants a multiple of the alignment; a request of 0 bytes still gets a buffer.
    std::size_t size = (std::size_t{bytes} + buffer_alignment) / buffer_alignment * buffer_alignment;
    return std::aligned_alloc(buffer_alignment, size);
}

void release_buffer(void *buffer)
{
    std::free(buffer);
    linux_layer::end_continuous_read();
}

void end_abnormally()
{
    // An alternate screen has hidden the message on standard error: it is shown again after the restore.
    linux_layer::end_abnormally(linux_layer::translating() && isatty(STDERR_FILENO));
}
