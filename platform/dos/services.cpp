// The DOS services the program calls, on the real ones.
#include "src/cf.h"
#include "dos_calls.h"
#include "platform/shared/dos_codes.h"
#include "platform/shared/number_entry.h"
#include "platform/platform.h"
#include "screen_output.h"

namespace {

// Standard input redirected from a file: its end counts as one more key, Q,
// as on Linux, so that a scripted run ends in an orderly quit.
bool input_is_file = false;
bool end_key_taken = false;

bool at_end_of_input()
{
    if (!input_is_file)
        return false;
    dos::registers r;
    r.ax = 0x4406; // input status: 0 at the end of a file
    r.bx = dos::stdin_handle;
    return !dos::int21(r) && static_cast<std::uint8_t>(r.ax) == 0;
}

} // namespace

extern "C" void dos_main()
{
    input_is_file = !(dos::device_info(dos::stdin_handle) & dos::is_device);
    dos::start_screen_output();
    command_loop();
}

// The two floppy disk types the program was written for.
disk_types get_disk_types() { return {dos::side0_sectors, dos::side1_sectors}; }

std::uint16_t get_default_drive() { return static_cast<std::uint16_t>(dos::function_al(0x19) + 1); }

void set_default_drive(std::uint16_t drive) { dos::function_al(0x0E, static_cast<std::uint8_t>(drive - 1)); }

read_outcome absolute_read(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer)
{
    // The buffer is a DOS memory block of its own: its "pointer" is the segment.
    auto segment = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(buffer));
    std::uint32_t result = dos_absolute_read(drive_index, count, first_sector, segment);
    return {(result >> 16) != 0, static_cast<std::uint16_t>(result)};
}

bool key_waiting()
{
    if (at_end_of_input())
        return !end_key_taken;
    return dos::function_al(0x0B) != 0;
}

std::uint8_t read_key_echo()
{
    if (!input_is_file)
        return dos::function_al(0x01);
    // Not every DOS echoes a key read from a file (DOSBox does not), so the
    // echo is written here, once, whatever DOS does.
    std::uint8_t key = dos::quit_key;
    if (at_end_of_input())
        end_key_taken = true;
    else
        key = dos::function_al(0x08);
    dos::echo_key(static_cast<char>(key));
    return key;
}

std::uint8_t read_key()
{
    if (at_end_of_input()) {
        end_key_taken = true;
        return dos::quit_key;
    }
    return dos::function_al(0x08);
}

namespace {

// Reads up to `length` bytes from standard input (function 3Fh); returns how many.
std::uint16_t read_input(char *bytes, std::uint16_t length)
{
    dos::registers r;
    r.ax = 0x3F00;
    r.bx = dos::stdin_handle;
    r.cx = length;
    r.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(bytes));
    return dos::int21(r) ? 0 : r.ax;
}

} // namespace

void read_number(std::uint16_t &value)
{
    // From the console, DOS hands over the whole edited line in one read;
    // asked for less, some DOSes stop editing after each key.  From a file,
    // one byte at a time, so that the keys after the line stay unread.
    char line[130];
    std::uint16_t length = 0, next = 0;
    bool read_once = false;
    read_number_line(
        [&](unsigned char &byte) {
            if (input_is_file) {
                char c;
                if (read_input(&c, 1) != 1)
                    return false;
                byte = static_cast<unsigned char>(c);
                return true;
            }
            if (!read_once) {
                length = read_input(line, sizeof line);
                read_once = true;
            }
            if (next == length)
                return false;
            byte = static_cast<unsigned char>(line[next++]);
            return true;
        },
        value);
}

void *obtain_buffer(std::uint16_t bytes)
{
    dos::registers r;
    r.ax = 0x4800;
    // Whole paragraphs; an empty buffer still gets one, like any other request.
    r.bx = static_cast<std::uint16_t>((std::uint32_t{bytes} + 15) / 16);
    if (r.bx == 0)
        r.bx = 1;
    if (dos::int21(r))
        return nullptr;
    return reinterpret_cast<void *>(static_cast<std::uintptr_t>(r.ax));
}

void release_buffer(void *buffer)
{
    dos::free_segment(static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(buffer)));
}

void end_abnormally()
{
    dos::registers r;
    r.ax = 0x4C00 | dos::exit_status::abnormal;
    dos::int21(r);
    for (;;) {
    }
}
