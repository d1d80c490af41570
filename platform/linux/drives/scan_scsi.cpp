// The scan's reads of SCSI-like block devices (USB disks and floppy drives):
// READ(10), or READ(16) past 2^32 blocks, whose sense names the failing block.
#include "drives/block_read.h"
#include "drives/scan_devices.h"
#include "drives/scsi_read.h"

namespace linux_layer {

namespace {

// A command moves at most this much: every host adapter takes it, where a
// longer one may exceed the most the device's queue takes in one transfer.
constexpr std::uint32_t command_sectors = 128;

} // namespace

group_read read_scsi_group(drive &d, const scsi_medium &target, std::uint64_t first, std::uint32_t count,
                           char *buffer, bool &refused)
{
    refused = false;
    std::uint32_t per_command = command_sectors;
    std::uint32_t unit = d.logical_block / dos::sector_bytes;
    if (unit > per_command)
        per_command = unit;
    std::uint32_t done = 0;
    while (done < count) {
        std::uint32_t n = count - done < per_command ? count - done : per_command;
        std::uint64_t at = first + done;
        scsi_outcome outcome = scsi_read_long(d, target, at, n, buffer + std::size_t{done} * dos::sector_bytes);
        if (outcome.result == scsi_result::refused) {
            refused = true;
            return {};
        }
        if (outcome.result == scsi_result::failed) {
            group_read r;
            r.failed = true;
            r.code = outcome.error.code;
            if (outcome.own_errno) {
                r.end = scan_read_end::own_failure;
                r.own_errno = outcome.own_errno;
            } else if (outcome.medium_changed || outcome.error.code == dos::not_ready) {
                r.end = outcome.medium_changed ? scan_read_end::medium_changed : scan_read_end::not_ready;
            }
            if (outcome.error.reopen || r.end != scan_read_end::judged)
                close_drive(d);
            r.read_before = done;
            if (outcome.first_failed_sector >= 0 && static_cast<std::uint64_t>(outcome.first_failed_sector) >= at) {
                r.read_before = static_cast<std::uint64_t>(outcome.first_failed_sector) - first;
                r.failing_named = true;
            }
            return r;
        }
        done += n;
    }
    return {};
}

} // namespace linux_layer
