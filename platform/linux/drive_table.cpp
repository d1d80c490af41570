// The drive table, and the DOS default drive kept over it.
#include "drive_table.h"

#include "platform/platform.h"

namespace linux_layer {

drive_table &drives()
{
    static drive_table table;
    return table;
}

int letter_index(char letter)
{
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

} // namespace linux_layer

std::uint16_t get_default_drive() { return linux_layer::drives().default_drive; }

void set_default_drive(std::uint16_t drive)
{
    if (drive >= 1 && drive <= linux_layer::drive_letters && linux_layer::drives().drives[drive - 1].exists)
        linux_layer::drives().default_drive = drive;
}
