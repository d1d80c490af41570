// How an operating-system failure of a disk read becomes a DOS error code,
// and whether the drive must be opened again before its next pass.
#pragma once

#include "platform/shared/dos_codes.h"

#include <cstdint>

namespace linux_layer {

struct mapped_error {
    std::uint16_t code;
    bool reopen; // the medium may have changed or gone: open the drive again before the next pass
};

mapped_error map_errno(int error);

} // namespace linux_layer
