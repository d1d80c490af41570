/*
 * Formats an error into one static buffer and writes it straight to the descriptor, so the
 * abnormal end can repeat it.
 */
#include "exits/abnormal_end.h"

#include "exits/exit_paths.h"
#include "platform/shared/dos_codes.h"

#include <cstdio>
#include <unistd.h>

namespace linux_layer {

namespace {

char last_message[256];
int last_length = 0;

} // namespace

void print_error(const char *format, va_list args)
{
    int n = std::vsnprintf(last_message, sizeof last_message, format, args);
    if (n < 0)
        return;
    // vsnprintf returns the untruncated length: for a 300-byte message n is 300, but only 255
    // bytes are kept.
    last_length = n < static_cast<int>(sizeof last_message) ? n : static_cast<int>(sizeof last_message) - 1;
    if (write(STDERR_FILENO, last_message, static_cast<std::size_t>(last_length)) < 0)
        last_length = 0;
}

void end_abnormally(bool message_hidden)
{
    run_exit_actions();
    if (message_hidden && last_length > 0 && write(STDERR_FILENO, last_message, static_cast<std::size_t>(last_length)) < 0)
        last_length = 0;
    // Skips atexit handlers and stdio flushing; the exit actions have already run.
    _exit(dos::exit_status::abnormal);
}

} // namespace linux_layer
