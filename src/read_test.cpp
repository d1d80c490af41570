#include "read_test.h"

#include "cf.h"
#include "error_texts.h"
#include "platform/platform.h"
#include "screen.h"

void drain_keyboard()
{
    while (key_waiting())
        read_key();
}

void read_continuously(std::uint8_t drive_index, std::uint16_t first_sector,
                       std::uint16_t count, std::uint16_t bytes_per_sector)
{
    void *buffer = obtain_read_buffer(static_cast<std::uint16_t>(count * bytes_per_sector));
    clear_prompt_line();
    stdout_print("\rPress any key to terminate...\r\n");
    // The key test comes first, so a key that already waits stops the test before any pass.
    while (!key_waiting()) {
        read_outcome outcome = absolute_read(drive_index, count, first_sector, buffer);
        if (outcome.failed)
            console_print("\r%-30s\r", error_text(outcome.code));
        else
            console_print("\r                              \r");
    }
    drain_keyboard();
    release_buffer(buffer);
}
