#include "cf.h"

#include "platform/platform.h"
#include "range.h"
#include "read_test.h"
#include "screen.h"
#include "test_state.h"

// The program's one internal check.  It ends the program where it stands:
// no default drive is restored and the screen is left as it is.
#define cf_assert(expr)                                                                     \
    ((expr) ? static_cast<void>(0)                                                          \
            : (stderr_print("Assertion failed: %s, file %s, line %d\n", #expr, "cf.cpp", \
                            __LINE__),                                                      \
               end_abnormally()))

void *obtain_read_buffer(std::uint16_t bytes)
{
    void *buffer = obtain_buffer(bytes);
    cf_assert(buffer);
    return buffer;
}

void init_drives()
{
    state.saved_drive = get_default_drive();
    // B: is tested from the start, though the DOS default drive stays as it was.
    state.test_drive = drive_b;
}

namespace {

void select_drive(std::uint16_t drive)
{
    set_default_drive(drive);
    // Read back: when DOS cannot select the drive, the one it kept is the one tested.
    state.test_drive = get_default_drive();
    show_status();
}

std::uint8_t upper_case(std::uint8_t key)
{
    return key >= 'a' && key <= 'z' ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

} // namespace

void command_loop()
{
    start_test_state();
    init_drives();
    clear_screen();
    show_menu();

    for (;;) {
        clear_prompt_line();
        stdout_print("\rEnter Choice... ");
        std::uint8_t key = upper_case(read_key_echo());
        if (key == quit_key)
            break;
        switch (key) {
        case 'A':
            select_drive(drive_a);
            break;
        case 'B':
            select_drive(drive_b);
            break;
        case '0':
        case '1':
            select_side(static_cast<std::int16_t>(key - '0'));
            clip_sector_count();
            show_status();
            break;
        case 'S':
            enter_start_sector();
            clip_sector_count();
            show_status();
            break;
        case 'N':
            enter_sector_count();
            clip_sector_count();
            show_status();
            break;
        case 'R':
            read_continuously(static_cast<std::uint8_t>(state.test_drive - 1), state.start_sector,
                              state.sector_count, state.sector_size);
            break;
        default:
            // No command: the next cycle blanks the echo and prompts again.
            break;
        }
    }

    set_default_drive(state.saved_drive);
    clear_screen();
}
