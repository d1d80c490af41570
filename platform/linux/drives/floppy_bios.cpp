#include "drives/floppy_bios.h"

#include "platform/shared/dos_codes.h"

namespace linux_layer {

namespace {

// The floppy controller's status register 1 after an abnormal end, bit by
// bit in the order the PC BIOS tests them.
struct st1_row {
    std::uint8_t bit;
    std::uint8_t status;
};
constexpr st1_row st1_table[] = {
    {0x80, bios_not_found},     // end of cylinder: the sector was not on the track
    {0x20, bios_crc},           // data error (CRC) in the ID or the data field
    {0x10, bios_overrun},       // the transfer did not keep up
    {0x04, bios_not_found},     // no data: no sector with that ID
    {0x02, bios_write_protect}, // not writable
    {0x01, bios_address_mark},  // missing address mark
};

// MS-DOS's disk driver: BIOS status to DOS error code, and General failure
// for any status not in the table.
struct bios_row {
    std::uint8_t status;
    std::uint16_t code;
};
constexpr bios_row bios_table[] = {
    {bios_timeout, dos::not_ready},      {bios_seek_failed, dos::seek_error},
    {bios_crc, dos::data_error},         {bios_overrun, dos::data_error},
    {bios_not_found, dos::sector_not_found}, {bios_write_protect, dos::write_protect},
};

} // namespace

std::uint8_t bios_status(std::uint8_t st0, std::uint8_t st1)
{
    std::uint8_t end = st0 & 0xC0;
    if (end == 0x00)
        return 0;
    if (end != 0x40)
        return bios_controller; // invalid command, or the drive's ready line changed
    for (const st1_row &row : st1_table)
        if (st1 & row.bit)
            return row.status;
    return bios_controller;
}

std::uint16_t dos_code_of_bios(std::uint8_t status)
{
    for (const bios_row &row : bios_table)
        if (row.status == status)
            return row.code;
    return dos::general_failure;
}

} // namespace linux_layer
