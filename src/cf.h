// The main module: start-up, the command loop, the quit.
#pragma once

#include <cstdint>

constexpr std::uint8_t quit_key = 'Q';

void command_loop();
void init_drives();

// The read buffer of a continuous read; ends the program when there is no memory for it.
void *obtain_read_buffer(std::uint16_t bytes);
