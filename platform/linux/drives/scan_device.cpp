#include "drives/scan_media.h"

#include <cerrno>

namespace linux_layer {

// Not built yet: every scan of such a drive is refused.
scan_opening open_device_for_scan(drive &) { return {{}, problem{"this drive cannot be scanned yet"}, false}; }

scan_read_result scan_read_device(drive &, std::uint64_t, std::uint32_t, std::uint64_t, char *, scan_verdicts)
{
    return {scan_read_end::own_failure, ENOSYS};
}

} // namespace linux_layer
