// Standard error's last message, and the abnormal end after the failed
// internal check.
#pragma once

#include <cstdarg>

namespace linux_layer {

// Writes the formatted text to standard error and keeps it, so that it can be
// shown again once an alternate screen that hid it is gone.
void print_error(const char *format, va_list args);

// Runs every exit action and ends the program with status 3; with
// `message_hidden` the last message is written again after the restore.
[[noreturn]] void end_abnormally(bool message_hidden);

} // namespace linux_layer
