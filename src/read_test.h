// The continuous read: the same run of sectors, pass after pass, until a key.
#pragma once

#include <cstdint>

void read_continuously(std::uint8_t drive_index, std::uint16_t first_sector,
                       std::uint16_t count, std::uint16_t bytes_per_sector);
void drain_keyboard();
