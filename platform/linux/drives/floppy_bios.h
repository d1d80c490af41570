// What the floppy controller answered a raw READ DATA with, told as the PC
// BIOS tells it (the INT 13h status in AH) and as MS-DOS's disk driver turns
// that status into a DOS error code.
#pragma once

#include <cstdint>

namespace linux_layer {

// The BIOS's disk status codes that a read can end with; 0 is success.
constexpr std::uint8_t bios_timeout = 0x80;      // the drive did not answer: not ready
constexpr std::uint8_t bios_seek_failed = 0x40;
constexpr std::uint8_t bios_controller = 0x20;   // the controller itself failed
constexpr std::uint8_t bios_crc = 0x10;
constexpr std::uint8_t bios_overrun = 0x08;
constexpr std::uint8_t bios_not_found = 0x04;
constexpr std::uint8_t bios_write_protect = 0x03;
constexpr std::uint8_t bios_address_mark = 0x02;

// The BIOS status for the controller's status registers 0 and 1 after a
// READ DATA; 0 when it succeeded.
std::uint8_t bios_status(std::uint8_t st0, std::uint8_t st1);

// The DOS error code MS-DOS's own disk driver gives for a BIOS status.
std::uint16_t dos_code_of_bios(std::uint8_t status);

} // namespace linux_layer
