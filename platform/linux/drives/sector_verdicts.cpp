/*
 * Keeps the verdicts of one run's sectors and sorts reads and DOS codes into them. begin sets the
 * length of the run and has to come first, since read and failed clip their half-open index ranges
 * to it.
 */
#include "drives/sector_verdicts.h"

#include "drives/floppy_bios.h"
#include "platform/shared/dos_codes.h"

namespace linux_layer {

void sector_verdicts::begin(std::uint16_t run)
{
    count = run < most ? run : most;
    for (std::uint16_t i = 0; i < count; ++i)
        verdict[i] = sector_verdict::unjudged;
}

void sector_verdicts::read(std::uint32_t from, std::uint32_t to, sector_verdict how)
{
    for (std::uint32_t i = from; i < to && i < count; ++i)
        verdict[i] = how;
}

void sector_verdicts::failed(std::uint32_t from, std::uint32_t to, std::uint16_t failure)
{
    for (std::uint32_t i = from; i < to && i < count; ++i) {
        verdict[i] = sector_verdict::failed;
        code[i] = failure;
    }
}

sector_verdict verdict_of_read(int tries, std::uint32_t sectors)
{
    if (tries == 1)
        return sector_verdict::first_try;
    if (tries > 1 && sectors == 1)
        return sector_verdict::soft;
    return sector_verdict::tries_unknown;
}

bool medium_error(std::uint16_t code)
{
    // Tested before the DOS error, so an overrun is no medium error even where the other part of
    // the code says Data error.
    if (dos::controller_status(code) == bios_overrun)
        return false; // the host did not keep up: no fault of the medium
    switch (dos::error_code(code)) {
    case dos::data_error:
    case dos::seek_error:
    case dos::sector_not_found:
        return true;
    // Codes not listed end a walk, unless their controller status is a missing address mark.
    default:
        return dos::controller_status(code) == bios_address_mark; // the raw floppy path's General failure for it
    }
}

} // namespace linux_layer
