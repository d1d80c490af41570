// The MS-DOS device error texts, by the code that INT 25h returns.  A leaf
// of the logic with no other dependency, so that a platform's reports name a
// failure with the same words the screen shows.
#pragma once

#include "platform/shared/dos_codes.h"

#include <cstdint>

inline constexpr const char *error_texts[dos::known_codes] = {
    "Write-protect error",
    "Unknown unit",
    "Drive not ready",
    "Unknown command",
    "Data error",
    "Bad request structure length",
    "Seek error",
    "Unknown media type",
    "Sector not found",
    "Printer out of paper",
    "Write fault",
    "Read fault",
    "General failure",
};

// The text of the code's low byte; "Unknown error" from 13 on.
inline const char *error_text(std::uint16_t code)
{
    std::uint16_t low = dos::error_code(code);
    return low < dos::known_codes ? error_texts[low] : "Unknown error";
}
