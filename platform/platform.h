// The services the program logic calls: the MS-DOS operations it was written
// against, and the few standard-library services it needs.  Each platform,
// and the tests' recording fake, defines exactly these.
//
// Only freestanding headers here: the logic is built for hosted Linux and for
// a bare .COM file alike.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// What an absolute read left: carry and AX, as INT 25h leaves them.
struct read_outcome {
    bool failed;        // carry set
    std::uint16_t code; // on failure: DOS error code in the low byte, controller status in the high byte
};

// The sizes, in sectors, of the two disk types the program knows: the
// single-sided disk (side 0) and the double-sided disk (side 1).  Both are 1
// or more, and the first is smaller than the second.
struct disk_types {
    std::uint16_t side0_sectors;
    std::uint16_t side1_sectors;
};

// The disk types of the drives at hand; the same answer for the whole run.
disk_types get_disk_types();

// The DOS default drive, 1-based (1 = A:).
std::uint16_t get_default_drive();

// Makes `drive` (1-based) the default drive when it exists; otherwise nothing changes.
void set_default_drive(std::uint16_t drive);

// Reads `count` sectors of 512 bytes from `first_sector` of the drive `drive_index`
// (0 = A:) into `buffer`, below any file system.  Never writes to the disk.
read_outcome absolute_read(std::uint8_t drive_index, std::uint16_t count,
                           std::uint16_t first_sector, void *buffer);

// True while a keystroke waits; never blocks.
bool key_waiting();

// Waits for one keystroke, echoes it and returns its code.  Where the keys
// come from a file that ends, its end is one more key, Q.
std::uint8_t read_key_echo();

// Waits for one keystroke and returns its code, without echo.
std::uint8_t read_key();

// Puts one character on the console's stream.  On DOS that is function 06h,
// which follows a redirection of standard output as standard output does; on
// Linux the console is standard output.
void console_out(char ch);

// Formatted text to the console; all of it is out when the call returns.
void console_print(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Formatted text to standard output; all of it is out when the call returns.
void stdout_print(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Formatted text to standard error.
void stderr_print(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Reads one line from standard input and converts the unsigned decimal number
// at its start into `value`; without a number `value` keeps what it held.
void read_number(std::uint16_t &value);

// A read buffer of `bytes` bytes, or a null pointer when there is no memory.
// The buffer lives from this call to release_buffer, and a continuous read
// holds it for exactly its span: the passes between the two calls are one
// continuous read, which a platform may count and report (Linux does).
void *obtain_buffer(std::uint16_t bytes);

// Gives back a buffer from obtain_buffer; the continuous read has ended.
void release_buffer(void *buffer);

// Ends the program at once, abnormally, after the failed internal check.
[[noreturn]] void end_abnormally();
