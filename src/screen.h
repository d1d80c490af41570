// Everything drawn on the console apart from the outcome line.
#pragma once

#include <cstdint>

constexpr int screen_rows = 24;
constexpr int screen_columns = 80;
constexpr int prompt_columns = 55; // of the prompt's row, blanked before each prompt

void clear_screen();
void move_cursor(std::int8_t row, std::int8_t col);
void show_menu();
void show_status();
void clear_prompt_line();

constexpr int status_row = 6;
constexpr int prompt_row = 20;
