/*
 * Keeps the shared test parameters; a side's last sector is its count minus one, as 1224 sectors
 * end at 1223.
 */
#include "test_state.h"

#include "platform/platform.h"

test_state state;

std::uint16_t last_sector_of_side(std::int16_t side)
{
    disk_types types = get_disk_types();
    return static_cast<std::uint16_t>((side == 0 ? types.side0_sectors : types.side1_sectors) - 1);
}

void start_test_state()
{
    state = test_state{};
    state.last_sector = last_sector_of_side(0);
}
