// How an operating-system failure of a disk read becomes a DOS error code.
#pragma once

#include "platform/shared/dos_codes.h"

#include <cstdint>

namespace linux_layer {

struct mapped_error {
    std::uint16_t code;
    bool reopen; // the medium may have changed or gone: open the drive again before the next pass
};

mapped_error map_errno(int error);

// The PC BIOS's disk status (INT 13h, AH) for what the floppy controller
// answered a READ DATA with: its three status bytes.  0 when it succeeded.
constexpr std::uint8_t bios_timeout = 0x80;      // the drive did not answer: not ready
constexpr std::uint8_t bios_seek_failed = 0x40;
constexpr std::uint8_t bios_controller = 0x20;   // the controller itself failed
constexpr std::uint8_t bios_crc = 0x10;
constexpr std::uint8_t bios_overrun = 0x08;
constexpr std::uint8_t bios_not_found = 0x04;
constexpr std::uint8_t bios_write_protect = 0x03;
constexpr std::uint8_t bios_address_mark = 0x02;
std::uint8_t bios_status(std::uint8_t st0, std::uint8_t st1);

// The DOS error code MS-DOS's own disk driver gives for a BIOS status.
std::uint16_t dos_code_of_bios(std::uint8_t status);

} // namespace linux_layer
