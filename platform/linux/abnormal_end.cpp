// Standard error, and the abnormal end after the failed internal check.
#include "platform/platform.h"
#include "exit_paths.h"
#include "terminal.h"

#include <cstdio>
#include <unistd.h>

namespace {

// The last message, shown again once the alternate screen that hid it is gone.
char last_message[256];
int last_length = 0;

constexpr int abnormal_exit_status = 3;

} // namespace

void stderr_print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(last_message, sizeof last_message, format, args);
    va_end(args);
    if (n < 0)
        return;
    last_length = n < static_cast<int>(sizeof last_message) ? n : static_cast<int>(sizeof last_message) - 1;
    if (write(STDERR_FILENO, last_message, static_cast<std::size_t>(last_length)) < 0)
        last_length = 0;
}

void end_abnormally()
{
    bool hidden = linux_layer::translating() && isatty(STDERR_FILENO);
    linux_layer::run_exit_actions();
    if (hidden && last_length > 0 && write(STDERR_FILENO, last_message, static_cast<std::size_t>(last_length)) < 0)
        last_length = 0;
    _exit(abnormal_exit_status);
}
