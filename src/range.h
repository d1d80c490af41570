// The commands that change the run of sectors: 0, 1, S and N.
#pragma once

#include <cstdint>

void select_side(std::int16_t new_side);
void enter_start_sector();
void enter_sector_count();
void set_start_sector();
void set_sector_count();
void clip_sector_count();
