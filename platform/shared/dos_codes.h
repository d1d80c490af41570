// The numbers every platform and the tests share: the DOS device error codes
// that INT 25h returns in AL, the disks and the console the program was
// written for, and cf's exit statuses.  Freestanding: the DOS build includes
// it too.
#pragma once

#include <cstdint>

namespace dos {

constexpr std::uint16_t write_protect = 0;
constexpr std::uint16_t unknown_unit = 1;
constexpr std::uint16_t not_ready = 2;
constexpr std::uint16_t unknown_command = 3;
constexpr std::uint16_t data_error = 4;
constexpr std::uint16_t bad_request_length = 5;
constexpr std::uint16_t seek_error = 6;
constexpr std::uint16_t unknown_media = 7;
constexpr std::uint16_t sector_not_found = 8;
constexpr std::uint16_t out_of_paper = 9;
constexpr std::uint16_t write_fault = 10;
constexpr std::uint16_t read_fault = 11;
constexpr std::uint16_t general_failure = 12;

// Codes 0 to 12 have a text of their own; every higher one is "Unknown error".
constexpr std::uint16_t known_codes = 13;

// The two halves of the code a failed read leaves in AX.
constexpr std::uint8_t error_code(std::uint16_t packed) { return static_cast<std::uint8_t>(packed & 0xFF); }
constexpr std::uint8_t controller_status(std::uint16_t packed) { return static_cast<std::uint8_t>(packed >> 8); }
constexpr std::uint16_t packed_code(std::uint8_t status, std::uint16_t error)
{
    return static_cast<std::uint16_t>(status << 8 | error);
}

// The single-sided disk and the double-sided one, in sectors of sector_bytes.
constexpr std::uint16_t side0_sectors = 1224;
constexpr std::uint16_t side1_sectors = 2391;
constexpr std::uint16_t sector_bytes = 512;

// The longest run of sectors one read asks for.
constexpr std::uint16_t longest_run = 100;

// The key that ends the program at the menu; an input file's end is one more of it.
constexpr std::uint8_t quit_key = 'Q';

// The console the program draws on.
constexpr int console_rows = 24;
constexpr int console_columns = 80;
// The columns of the prompt's row that are blanked before each prompt.
constexpr int prompt_columns = 55;

// Every status cf ends with, in one place, so that none means two things.
// The verdict of a read the launcher starts (--read) is a sum of flags
// that leaves 2 and 3 to the others.
namespace exit_status {
constexpr int success = 0;
constexpr int some_pass_failed = 1;  // a flag of a launched read's verdict
constexpr int refused = 2;           // a usage or set-up error, or a report not made: nothing was changed
constexpr int abnormal = 3;          // the failed internal check
constexpr int some_pass_retried = 8; // a flag: a pass, or a sector on some pass, read only after the driver tried again
constexpr int no_pass_ran = 16;      // a flag
constexpr int signal_base = 128;     // plus the signal's number, as a shell shows it
} // namespace exit_status

} // namespace dos
