// A pass as the counts tell passes apart, and as the log names it.
#pragma once

#include <cstdint>

namespace linux_layer {

enum class pass_kind : std::uint8_t {
    good,   // read at the first try, or tries unknown
    soft,   // read, but only after the driver tried again: a soft error
    failed, // the read failed
};

} // namespace linux_layer
