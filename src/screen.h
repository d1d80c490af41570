// Everything drawn on the 24 x 80 console apart from the outcome line.
#pragma once

#include <cstdint>

void clear_screen();
void move_cursor(std::int8_t row, std::int8_t col);
void show_menu();
void show_status();
void clear_prompt_line();

constexpr int status_row = 6;
constexpr int prompt_row = 20;
