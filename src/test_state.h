// The current test parameters: one record for the whole run.
#pragma once

#include "platform/shared/dos_codes.h"

#include <cstdint>

// The disk types of the original program, and of every platform that is not
// told otherwise.  The platform names the types of a run (get_disk_types).
constexpr std::uint16_t last_sector_side0 = dos::side0_sectors - 1;
constexpr std::uint16_t last_sector_side1 = dos::side1_sectors - 1;
constexpr std::uint16_t drive_a = 1;
constexpr std::uint16_t drive_b = 2;
constexpr std::uint16_t max_sector_count = 100;
constexpr std::uint16_t sector_bytes = 512;

// Whenever the command loop waits for a key: side is 0 or 1 with its last
// sector, start_sector <= last_sector, sector_count <= 100, and a nonzero run
// ends on or before last_sector.
struct test_state {
    std::uint16_t test_drive = drive_b; // 1-based DOS drive number under test
    std::uint16_t saved_drive = 0;      // DOS default drive at start-up, restored at quit
    std::int16_t side = 0;              // 0 = single-sided, 1 = double-sided
    std::uint16_t last_sector = last_sector_side0;
    std::uint16_t start_sector = 0;
    std::uint16_t sector_count = 1;
    std::uint16_t sector_size = sector_bytes;
};

extern test_state state;

// The last sector number of side 0 or side 1 in this run's disk types.
std::uint16_t last_sector_of_side(std::int16_t side);

// The record as every run starts: side 0 of this run's disk types.
void start_test_state();
