// The scan's opening and reads of every drive that is no sim: drive: the
// reader of the drive's kind of medium, and what the drive is learnt once,
// at the scan's open, so that a medium of another size is told as a change.
#include "drives/block_read.h"
#include "drives/device_calls.h"
#include "drives/floppy.h"
#include "drives/scan_devices.h"
#include "drives/scan_media.h"
#include "drives/sysfs_attributes.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace linux_layer {

namespace {

using dos::sector_bytes;

// The size each drive had at the scan's open, in 512-byte sectors.
std::uint64_t sectors_at_open[drive_letters];

std::uint64_t &opened_size(const drive &d) { return sectors_at_open[&d - drives().drives]; }

scan_opening refusal(const std::string &why, bool not_ready) { return {{}, problem{why}, not_ready}; }

// Why an open failed, for the scan's one line: no image, no device, no disk
// are a drive not ready.
scan_opening failed_opening(const drive &d, int error)
{
    if (d.identity.lost != drive_change::none || d.unusable)
        return refusal(d.unusable ? d.unusable.why : "the drive is no longer what it was", false);
    mapped_error mapped = map_errno(error);
    std::string why = std::string("cannot open ") + d.path + ": " + std::strerror(error);
    return refusal(why, mapped.code == dos::not_ready && own_errno_index(error) < 0);
}

scan_opening open_path_for_scan(drive &d)
{
    close_drive(d);
    if (int error = open_drive(d))
        return failed_opening(d, error);
    if (std::holds_alternative<floppy_node>(d.medium)) {
        close_drive(d);
        attach_floppy_letter(d);
        if (d.unusable)
            return refusal(d.unusable.why, false);
        if (const auto *floppy = std::get_if<floppy_medium>(&d.medium))
            return open_floppy_for_scan(d, *floppy);
        return refusal("the floppy drive does not answer", true);
    }
    std::optional<std::uint64_t> sectors = open_medium_sectors(d);
    if (!sectors)
        return refusal("cannot learn the size of " + d.path, false);
    if (*sectors == 0)
        return refusal(d.path + " holds no sector", false);
    scan_opening opening;
    opening.medium.sectors = *sectors;
    opening.medium.shape = geometry_by_size(*sectors * sector_bytes);
    opening.medium.block_bytes = d.logical_block;
    struct stat info;
    if (!std::holds_alternative<image_medium>(d.medium) && device.fstat(d.fd, &info) == 0 && S_ISBLK(info.st_mode))
        opening.medium.serial = sysfs::serial(info.st_rdev);
    return opening;
}

struct device_context {
    drive *d;
};

// One read of a group, by the reader of what the drive now is; a drive
// closed after a failure is opened again first, and must still have the
// size it had at the scan's open.
group_read read_group(void *context, std::uint64_t first, std::uint32_t count, char *into)
{
    drive &d = *static_cast<device_context *>(context)->d;
    if (auto *floppy = std::get_if<floppy_medium>(&d.medium))
        return read_floppy_group(d, *floppy, first, count, into);
    if (d.fd < 0) {
        if (int error = open_drive(d))
            return failed_scan_open(d, error);
        std::optional<std::uint64_t> sectors = open_medium_sectors(d);
        if (!sectors || *sectors != opened_size(d) || std::holds_alternative<floppy_node>(d.medium)) {
            close_drive(d);
            group_read changed;
            changed.failed = true;
            changed.end = scan_read_end::medium_changed;
            return changed;
        }
    }
    if (auto *image = std::get_if<image_medium>(&d.medium)) {
        if (medium_gone(d, *image)) {
            close_drive(d);
            group_read gone;
            gone.failed = true;
            gone.end = scan_read_end::not_ready;
            return gone;
        }
        return read_block_group(d, first, count, into, !image->loop_device);
    }
    if (auto *target = std::get_if<scsi_medium>(&d.medium)) {
        bool refused = false;
        group_read r = read_scsi_group(d, *target, first, count, into, refused);
        if (!refused)
            return r;
        // From now on the plain way, as the absolute reads of the drive go.
        struct stat info;
        if (device.fstat(d.fd, &info) == 0)
            d.scsi_refused = info.st_rdev;
        if (target->whole_disk_fd >= 0)
            device.close(target->whole_disk_fd);
        d.medium = block_medium{};
    }
    return read_block_group(d, first, count, into, false);
}

std::uint32_t unit_of(const drive &d)
{
    return d.logical_block > sector_bytes ? d.logical_block / sector_bytes : 1;
}

} // namespace

scan_opening open_device_for_scan(drive &d)
{
    if (!d.exists)
        return refusal("no drive there", false);
    if (d.unusable)
        return refusal(d.unusable.why, false);
    scan_opening opening;
    if (auto *floppy = std::get_if<floppy_medium>(&d.medium))
        opening = open_floppy_for_scan(d, *floppy);
    else
        opening = open_path_for_scan(d);
    opened_size(d) = opening.medium.sectors;
    return opening;
}

scan_read_result scan_read_device(drive &d, std::uint64_t first, std::uint32_t count, std::uint64_t, char *buffer,
                                  scan_verdicts into)
{
    if (d.unusable)
        return {scan_read_end::not_ready};
    if (auto *floppy = std::get_if<floppy_medium>(&d.medium))
        return scan_read_floppy(d, *floppy, first, count, buffer, into);
    device_context context{&d};
    return judge_run({read_group, &context}, first, count, unit_of(d), buffer, into);
}

} // namespace linux_layer
