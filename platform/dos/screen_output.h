// Standard output and the console on DOS.
#pragma once

namespace dos {

// Looks whether standard output is the console; call once at start-up.
void start_screen_output();

// Echoes a key to standard output, as function 01h does.
void echo_key(char key);

} // namespace dos
