// The dispatch of a pass over the kinds of medium a drive letter can stand for.
#include "drives/read_pass.h"

#include "drives/block_read.h"
#include "drives/device_calls.h"
#include "drives/drive_table.h"
#include "drives/floppy.h"
#include "drives/scsi_read.h"

#include <sys/stat.h>

namespace linux_layer {

pass_result read_run(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer)
{
    if (drive_index >= drive_letters || !drives().drives[drive_index].exists)
        return {read_failure(dos::unknown_unit)};
    if (count == 0)
        return {{false, 0}};
    drive &d = drives().drives[drive_index];
    if (!d.problem.empty())
        return {read_failure(dos::not_ready)};
    if (d.simulated)
        return d.simulated->read(first_sector, count);
    if (d.floppy_unit >= 0)
        return floppy_read(d.floppy_unit, d, first_sector, count, buffer);
    if (d.fd < 0) {
        if (int error = open_drive(d))
            return failed_pass(d, error);
    }
    if (medium_gone(d)) {
        close_drive(d);
        return {read_failure(dos::not_ready)};
    }
    if (d.kind == medium::floppy) {
        // A floppy drive that could not be opened for ioctls when cf started
        // (another program held another of its nodes): a plain read would be
        // answered from the driver's track buffer, not the disk.
        close_drive(d);
        attach_floppy_letter(d);
        if (d.floppy_unit >= 0)
            return floppy_read(d.floppy_unit, d, first_sector, count, buffer);
        return {read_failure(d.problem.empty() ? dos::general_failure : dos::not_ready)};
    }
    if (d.scsi) {
        scsi_outcome outcome = scsi_read(d, first_sector, count, buffer);
        if (outcome.result == scsi_result::done)
            return {{false, 0}, -1, outcome.duration_us};
        if (outcome.result == scsi_result::failed)
            return {failure_closing_if_changed(d, outcome.error), -1, outcome.duration_us, outcome.own_errno,
                    outcome.first_failed_sector};
        // Refused: from now on the plain way, through the drive's own node.
        d.scsi = false;
        struct stat info;
        if (device.fstat(d.fd, &info) == 0)
            d.scsi_refused = info.st_rdev;
    }
    return read_sectors(d, first_sector, count, static_cast<char *>(buffer));
}

} // namespace linux_layer
