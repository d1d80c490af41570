// The scan's reads of drives on the floppy controller: a track a read, as
// raw READ DATA commands (one a track, no multi-track read) or a read of the
// driver's node after its track buffer is flushed, so that every pass
// reaches the disk.
#include "drives/block_read.h"
#include "drives/device_calls.h"
#include "drives/errno_map.h"
#include "drives/floppy.h"
#include "drives/floppy_formats.h"
#include "drives/floppy_unit.h"
#include "drives/scan_devices.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace linux_layer {

namespace {

using dos::sector_bytes;

// Whether the unit's reads go as raw commands: a kernel with them, and a
// format they can read as DOS sectors.
bool reads_raw(const floppy_unit &u, const floppy_medium &floppy)
{
    if (!u.raw)
        return false;
    if (floppy.format == 0)
        return true;
    std::optional<floppy_struct> fixed = fixed_format(floppy.format);
    return fixed && raw_readable(*fixed);
}

// After "Drive not ready": the change line tells a disk taken out or
// changed from a drive that did not answer.  It stays active while the
// drive is empty, and the driver keeps a change it saw until a node is
// opened again.
scan_read_end not_ready_or_changed(const floppy_unit &u)
{
    floppy_drive_struct state{};
    if (device.ioctl(u.control, FDPOLLDRVSTAT, &state) == 0 && (state.flags & FD_DISK_CHANGED))
        return scan_read_end::medium_changed;
    return scan_read_end::not_ready;
}

struct floppy_context {
    drive *d;
    const floppy_medium *floppy;
};

group_read read_again(void *context, std::uint64_t first, std::uint32_t count, char *into)
{
    auto *c = static_cast<floppy_context *>(context);
    return read_floppy_group(*c->d, *c->floppy, first, count, into);
}

// The verdicts of a run that read: where raw commands read it within one
// track, each sector a failed try named is soft and the others read at the
// first try; a retry that named none leaves the track's tries unknown.
void judge_read_run(const floppy_unit &u, std::uint64_t first, std::uint32_t count, int tries, scan_verdicts into)
{
    const track_retries &marks = u.last_retries;
    bool one_track = marks.recorded && first >= marks.track_first &&
                     first + count <= marks.track_first + marks.named.size();
    if (tries <= 1 || !one_track || marks.unnamed) {
        judge_read(into, 0, count, verdict_of_read(tries, count));
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        into.verdict[i] = marks.named.test(first + i - marks.track_first) ? sector_verdict::soft
                                                                          : sector_verdict::first_try;
}

} // namespace

scan_opening open_floppy_for_scan(drive &d, const floppy_medium &floppy)
{
    floppy_unit &u = floppy_units[floppy.unit];
    bool raw = reads_raw(u, floppy);
    const std::string node = raw ? u.auto_path : d.path;
    if (take_over(u, d, node))
        return {{}, problem{"the floppy drive is held by another program"}, true};
    close_drive(d);
    // Opened for reading, the node learns the disk's format, or says why it
    // cannot; a change of disk seen before is then no change of this medium.
    int fd = device.open(node.c_str(), O_RDONLY | O_CLOEXEC | (raw ? 0 : O_DIRECT));
    if (fd < 0) {
        int error = errno;
        if (own_errno_index(error) >= 0)
            return {{}, problem{std::string("cf could not open the drive: ") + std::strerror(error)}, false};
        std::uint16_t code = error == ENXIO ? empty_or_unknown(u) : map_errno(error).code;
        if (code == dos::unknown_media)
            return {{}, problem{"the floppy drive cannot tell the disk's format"}, false};
        return {{}, problem{"no disk in the floppy drive"}, true};
    }
    if (raw) {
        device.close(fd);
        if (floppy.format == 0) {
            if (device.ioctl(u.control, FDGETPRM, &u.geometry) != 0)
                return {{}, problem{"the floppy drive cannot tell the disk's format"}, false};
            u.geometry_known = true;
            u.format_checked = false;
        }
    } else {
        d.fd = fd;
    }
    scan_opening opening;
    opening.medium.shape = floppy_geometry(d, floppy);
    if (!opening.medium.shape.known())
        return {{}, problem{"the floppy drive cannot tell the disk's format"}, false};
    const geometry &g = opening.medium.shape;
    opening.medium.sectors = std::uint64_t{g.cylinders} * g.heads * g.sectors;
    return opening;
}

group_read read_floppy_group(drive &d, const floppy_medium &floppy, std::uint64_t first, std::uint32_t count,
                             char *buffer)
{
    constexpr std::uint32_t most_a_pass = 0x8000;
    group_read r;
    std::uint32_t done = 0;
    while (done < count) {
        std::uint64_t at = first + done;
        if (at > 0xFFFFFFFFull) {
            // No floppy has so many sectors: past the end of the disk.
            r.failed = true;
            r.code = dos::sector_not_found;
            r.read_before = done;
            r.failing_named = true;
            return r;
        }
        std::uint32_t n = count - done < most_a_pass ? count - done : most_a_pass;
        pass_result p = floppy_read(floppy, d, static_cast<std::uint32_t>(at), static_cast<std::uint16_t>(n),
                                    buffer + std::size_t{done} * sector_bytes);
        if (r.tries < p.tries)
            r.tries = p.tries;
        if (p.outcome.failed) {
            r.failed = true;
            r.code = p.outcome.code;
            if (p.own_errno) {
                r.end = scan_read_end::own_failure;
                r.own_errno = p.own_errno;
            } else if (dos::error_code(p.outcome.code) == dos::not_ready) {
                r.end = not_ready_or_changed(floppy_units[floppy.unit]);
            }
            // Anything else is the disk's: on the driver's path a Read fault
            // comes only after the change line showed no change of disk.
            r.read_before = done;
            if (p.first_failed_sector >= 0 && static_cast<std::uint64_t>(p.first_failed_sector) >= at) {
                r.read_before = static_cast<std::uint64_t>(p.first_failed_sector) - first;
                r.failing_named = true;
            }
            return r;
        }
        done += n;
    }
    return r;
}

scan_read_result scan_read_floppy(drive &d, const floppy_medium &floppy, std::uint64_t first, std::uint32_t count,
                                  char *buffer, scan_verdicts into)
{
    floppy_unit &u = floppy_units[floppy.unit];
    u.last_retries.recorded = false;
    group_read whole = read_floppy_group(d, floppy, first, count, buffer);
    if (whole.end != scan_read_end::judged)
        return {whole.end, whole.own_errno};
    if (!whole.failed) {
        judge_read_run(u, first, count, whole.tries, into);
        return {};
    }
    floppy_context context{&d, &floppy};
    return read_on_in_halves({read_again, &context}, first, count, 1, whole, buffer, into);
}

} // namespace linux_layer
