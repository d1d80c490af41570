#include "range.h"

#include "platform/platform.h"
#include "screen.h"
#include "test_state.h"

void select_side(std::int16_t new_side)
{
    state.side = new_side;
    state.last_sector = last_sector_of_side(new_side);
    if (new_side == 0 && state.start_sector > state.last_sector) {
        // Keep the first sector's distance from the end of the disk: the
        // difference of the two disk types comes off.  Where side 0 is too
        // short to keep that distance, the run starts at its first sector.
        std::uint16_t difference = static_cast<std::uint16_t>(last_sector_of_side(1) - state.last_sector);
        state.start_sector = state.start_sector > difference
                                 ? static_cast<std::uint16_t>(state.start_sector - difference)
                                 : 0;
    }
}

void enter_start_sector()
{
    clear_prompt_line();
    stdout_print("\rEnter Beginning Sector.... ");
    read_number(state.start_sector);
    set_start_sector();
}

void enter_sector_count()
{
    clear_prompt_line();
    stdout_print("\rEnter Number Of Sectors To Read.... ");
    read_number(state.sector_count);
    set_sector_count();
}

void set_start_sector()
{
    std::uint16_t last = last_sector_of_side(state.side);
    if (state.start_sector >= last)
        state.start_sector = last;
}

void set_sector_count()
{
    if (state.sector_count > max_sector_count)
        state.sector_count = max_sector_count;
}

void clip_sector_count()
{
    // Compared in 32 bits so that a large entry cannot wrap around and slip past the end.
    std::uint32_t last_of_run = std::uint32_t{state.start_sector} + state.sector_count - 1;
    if (state.sector_count >= 1 && last_of_run > state.last_sector)
        state.sector_count = static_cast<std::uint16_t>(state.last_sector - state.start_sector + 1);
}
