// The readers of the kinds of medium a drive letter can stand for: the kind
// the drive was set up or last opened as picks its reader, once a pass.
#include "drives/read_pass.h"

#include "drives/absent_node.h"
#include "drives/block_read.h"
#include "drives/device_calls.h"
#include "drives/drive_table.h"
#include "drives/floppy.h"
#include "drives/scsi_read.h"

#include <cerrno>
#include <sys/stat.h>
#include <variant>

namespace linux_layer {

namespace {

struct run {
    std::uint16_t first_sector;
    std::uint16_t count;
    void *buffer;
};

pass_result read_medium(drive &d, const run &r);

// Opens the drive's path afresh and reads it by the reader of what the open
// found behind it.
pass_result open_and_read(drive &d, const run &r)
{
    if (int error = open_drive(d)) {
        // No node at all: nothing answers at once, so the pass takes a
        // not-ready drive's time; the next one looks for the node again.
        if (error == ENOENT)
            pause_on_absent_node();
        return failed_open(d, error);
    }
    return read_medium(d, r);
}

pass_result read_from(drive &d, unopened_path &, const run &r) { return open_and_read(d, r); }

pass_result read_from(drive &d, image_medium &image, const run &r)
{
    if (d.fd < 0)
        return open_and_read(d, r);
    if (medium_gone(d, image)) {
        close_drive(d);
        return {read_failure(dos::not_ready)};
    }
    return read_sectors(d, r.first_sector, r.count, static_cast<char *>(r.buffer),
                        image.loop_device ? read_medium_kind::loop_device : read_medium_kind::image_file);
}

pass_result read_from(drive &d, block_medium &, const run &r)
{
    if (d.fd < 0)
        return open_and_read(d, r);
    return read_sectors(d, r.first_sector, r.count, static_cast<char *>(r.buffer), read_medium_kind::device);
}

pass_result read_from(drive &d, scsi_medium &target, const run &r)
{
    if (d.fd < 0)
        return open_and_read(d, r);
    scsi_outcome outcome = scsi_read(d, target, r.first_sector, r.count, r.buffer);
    if (outcome.result == scsi_result::done)
        return {{false, 0}, -1, outcome.device_time};
    if (outcome.result == scsi_result::failed)
        return {failure_closing_if_changed(d, outcome.error), -1, outcome.device_time, outcome.own_errno,
                static_cast<std::int32_t>(outcome.first_failed_sector)};
    // Refused: from now on the plain way, through the drive's own node, and
    // so again after every open of it.
    struct stat info;
    if (device.fstat(d.fd, &info) == 0)
        d.scsi_refused = info.st_rdev;
    if (target.whole_disk_fd >= 0)
        device.close(target.whole_disk_fd);
    d.medium = block_medium{};
    return read_sectors(d, r.first_sector, r.count, static_cast<char *>(r.buffer), read_medium_kind::device);
}

pass_result read_from(drive &d, floppy_node &, const run &r)
{
    if (d.fd < 0)
        return open_and_read(d, r);
    // A floppy drive that could not be opened for ioctls when cf started
    // (another program held another of its nodes): a plain read would be
    // answered from the driver's track buffer, not the disk.
    close_drive(d);
    attach_floppy_letter(d);
    if (const auto *floppy = std::get_if<floppy_medium>(&d.medium))
        return floppy_read(*floppy, d, r.first_sector, r.count, r.buffer);
    return {read_failure(d.unusable ? dos::not_ready : dos::general_failure)};
}

pass_result read_from(drive &d, floppy_medium &floppy, const run &r)
{
    return floppy_read(floppy, d, r.first_sector, r.count, r.buffer);
}

pass_result read_from(drive &, simulated_medium &simulated, const run &r)
{
    return simulated.drive->read(r.first_sector, r.count);
}

pass_result read_medium(drive &d, const run &r)
{
    return std::visit([&](auto &medium) { return read_from(d, medium, r); }, d.medium);
}

} // namespace

pass_result read_run(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer)
{
    if (drive_index >= drive_letters || !drives().drives[drive_index].exists)
        return {read_failure(dos::unknown_unit)};
    if (count == 0)
        return {{false, 0}};
    drive &d = drives().drives[drive_index];
    if (d.unusable)
        return {read_failure(dos::not_ready)};
    return read_medium(d, {first_sector, count, buffer});
}

} // namespace linux_layer
