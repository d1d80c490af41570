// The numbers every platform and the tests share: the DOS device error codes
// that INT 25h returns in AL, and the two disk types the program was written
// for.  Freestanding: the DOS build includes it too.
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

// The single-sided disk (sectors 0 to 1223) and the double-sided one (0 to 2390).
constexpr std::uint16_t side0_sectors = 1224;
constexpr std::uint16_t side1_sectors = 2391;

} // namespace dos
