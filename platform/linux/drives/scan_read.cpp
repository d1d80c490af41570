/*
 * Sends a scan's opening and its reads to the simulated or the device implementation, asking the
 * drive itself at each call. The index goes straight into the drive table, so it must name an
 * entry there.
 */
#include "drives/scan_read.h"

#include "drives/drive_table.h"
#include "drives/scan_media.h"

namespace linux_layer {

scan_opening open_for_scan(std::uint8_t drive_index)
{
    drive &d = drives().drives[drive_index];
    return d.simulated() ? open_simulated_for_scan(d) : open_device_for_scan(d);
}

scan_read_result scan_read(std::uint8_t drive_index, std::uint64_t first, std::uint32_t count, std::uint64_t pass,
                           char *buffer, scan_verdicts into)
{
    drive &d = drives().drives[drive_index];
    return d.simulated() ? scan_read_simulated(d, first, count, pass, buffer, into)
                         : scan_read_device(d, first, count, pass, buffer, into);
}

} // namespace linux_layer
