// How an operating-system failure of a disk read becomes a DOS error code.
#pragma once

#include <cstdint>

namespace linux_layer {

// DOS error codes the platform answers with (their texts belong to the read test).
constexpr std::uint16_t code_unknown_unit = 1;
constexpr std::uint16_t code_not_ready = 2;
constexpr std::uint16_t code_data_error = 4;
constexpr std::uint16_t code_unknown_media = 7;
constexpr std::uint16_t code_sector_not_found = 8;
constexpr std::uint16_t code_read_fault = 11;
constexpr std::uint16_t code_general_failure = 12;

struct mapped_error {
    std::uint16_t code;
    bool reopen; // the medium may have changed or gone: open the drive again before the next pass
};

mapped_error map_errno(int error);

} // namespace linux_layer
