// The raw path of the floppy controller: READ DATA commands of exactly the
// run, one a track, in the format of the letter's node, tried as MS-DOS's
// disk driver tries them.
#include "drives/device_calls.h"
#include "drives/errno_map.h"
#include "drives/floppy_bios.h"
#include "drives/floppy_formats.h"
#include "drives/floppy_unit.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fdreg.h>

namespace linux_layer {

namespace {

using dos::sector_bytes;

// What a changed disk makes of a pass, as the BIOS tells a drive that
// did not answer: not ready.
constexpr std::uint16_t changed_disk = dos::packed_code(bios_timeout, dos::not_ready);

struct raw_result {
    std::uint8_t bios;  // 0: read
    int error;          // an errno the driver gave instead of an answer, or 0
    int failed_at = -1; // of a failed read: its sector (0-based on the track), where the reply tells it
};

// Where the controller stopped a failed READ DATA of sectors `s` to `s + n - 1`:
// the R of its reply names the sector it was at, when the C and H are those
// asked for; else the DMA residue counts the sectors that came in.  -1 when neither tells.
int failing_sector(const floppy_raw_cmd &cmd, unsigned c, unsigned h, unsigned s, unsigned n, unsigned base)
{
    if (cmd.reply_count >= 6 && cmd.reply[3] == c && cmd.reply[4] == h && cmd.reply[5] >= s + base &&
        cmd.reply[5] < s + base + n)
        return static_cast<int>(cmd.reply[5] - base);
    long requested = static_cast<long>(n) * sector_bytes;
    if (cmd.length > 0 && cmd.length <= requested)
        return static_cast<int>(s + static_cast<unsigned>((requested - cmd.length) / sector_bytes));
    return -1;
}

// One READ DATA of `n` sectors from sector `s` (0-based) of one track.
raw_result raw_read_track(floppy_unit &u, const floppy_struct &g, unsigned c, unsigned h, unsigned s, unsigned n,
                          void *buffer)
{
    unsigned base = FD_SECTBASE(&g);
    floppy_raw_cmd cmd{};
    // Not FD_RAW_NEED_DISK: with it the driver watches the change line
    // during the command, and a disk taken out then leaves the ioctl
    // waiting for good.  The change line is read after the command instead.
    cmd.flags = FD_RAW_READ | FD_RAW_INTR | FD_RAW_NEED_SEEK | FD_RAW_SOFTFAILURE;
    cmd.data = buffer;
    cmd.length = static_cast<long>(n) * sector_bytes;
    cmd.rate = g.rate & 0x43;
    cmd.track = c << (g.stretch & FD_STRETCH);
    std::uint8_t op = FD_READ & ~0x80; // one track: no multi-track
    if (g.rate & 0x80)
        op &= ~0x40; // single density
    const std::uint8_t bytes[] = {op,
                                  static_cast<std::uint8_t>((h << 2) | (static_cast<unsigned>(u.number) & 3)),
                                  static_cast<std::uint8_t>(c),
                                  static_cast<std::uint8_t>(h),
                                  static_cast<std::uint8_t>(s + base),
                                  2, // 512-byte sectors
                                  static_cast<std::uint8_t>(s + base + n - 1),
                                  g.gap,
                                  0xFF};
    std::memcpy(cmd.cmd, bytes, sizeof bytes);
    cmd.cmd_count = sizeof bytes;
    if (device.ioctl(u.control, FDRAWCMD, &cmd) != 0) {
        int error = errno;
        if (error != EIO)
            return {0, error};
        // The controller timed out or had to be reset: nothing answered, as
        // an empty drive does.  Until a reset every command fails at once.
        device.ioctl(u.control, FDRESET, nullptr);
        return {bios_timeout, 0};
    }
    if (!(cmd.flags & FD_RAW_FAILURE) && cmd.length == 0)
        return {0, 0};
    // The drive timed out, or the change line was still active after the
    // seek (no disk in the drive): not ready.
    if (cmd.flags & (FD_RAW_HARDFAILURE | FD_RAW_DISK_CHANGE))
        return {bios_timeout, 0};
    std::uint8_t st0 = cmd.reply_count > 0 ? cmd.reply[0] : 0xC0;
    std::uint8_t st1 = cmd.reply_count > 1 ? cmd.reply[1] : 0;
    std::uint8_t st2 = cmd.reply_count > 2 ? cmd.reply[2] : 0;
    // Every sector read and the controller stopped at the end of the track
    // it was given: a PC's DMA would have ended the command there.
    if ((st0 & 0xC0) == 0x40 && st1 == 0x80 && st2 == 0 && cmd.length == 0)
        return {0, 0};
    std::uint8_t bios = bios_status(st0, st1);
    return {bios ? bios : bios_controller, 0, failing_sector(cmd, c, h, s, n, base)};
}

// Learns the disk's format on the node that detects it: the driver reads
// sector 0 when the node is opened for reading after a change of disk.
std::uint16_t learn_geometry(floppy_unit &u)
{
    int fd = device.open(u.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENXIO ? empty_or_unknown(u) : map_errno(errno).code;
    device.close(fd);
    if (device.ioctl(u.control, FDGETPRM, &u.geometry) != 0)
        return errno == ENODEV ? dos::unknown_media : map_errno(errno).code;
    u.geometry_known = true;
    return 0;
}

// Whether the driver saw the disk change line since it last learnt the
// format: the raw command's seek clears the line, but the driver keeps the
// change, and forgets the format, until the node is opened again.  Asked
// of the driver's state without touching the drive; a state it does not
// give counts as a change, so that the format is learnt anew.
bool driver_saw_change(const floppy_unit &u)
{
    floppy_drive_struct state{};
    return device.ioctl(u.control, FDGETDRVSTAT, &state) != 0 || (state.flags & FD_DISK_CHANGED);
}

// Two formats that place the sectors alike.
bool same_format(const floppy_struct &a, const floppy_struct &b)
{
    return a.size == b.size && a.sect == b.sect && a.head == b.head && a.track == b.track &&
           a.stretch == b.stretch && a.rate == b.rate;
}

// After a READ DATA of a track found no address mark at the learnt format's
// data rate, or not the sector it asked for, as a disk of another format
// gives: whether the disk in the drive was changed with the driver none the
// wiser.  The drive's change line is cleared by any step of the head with a
// disk in the drive, so a disk put in between two of the driver's looks at
// the line leaves no trace (QEMU's drive even steps on at the end of a READ
// DATA, while the new disk may already be in).  Where the driver detected
// the format by itself, it is made to forget it and detect it again from
// sector 0; true when the disk now has another format, learnt for the next
// pass.  A format set by hand (FDSETPRM, FDDEFPRM) is left as it is.  Only
// a failing pass pays for the look, which reads sector 0, and only the
// first of a row of them: a worn track must not cost a seek to cylinder 0
// on every pass.  Where sector 0 cannot be read, cf's commands keep the
// format they had, so the passes go on showing the run's own failures.
bool changed_unseen(floppy_unit &u)
{
    if (u.format_checked)
        return false;
    u.format_checked = true;
    floppy_drive_struct state{};
    if (device.ioctl(u.control, FDGETDRVSTAT, &state) != 0 || state.keep_data != 0)
        return false;
    if (device.ioctl(u.control, FDCLRPRM, nullptr) != 0)
        return false;
    floppy_struct before = u.geometry;
    if (learn_geometry(u) != 0) {
        u.geometry = before;
        u.geometry_known = true;
        return false;
    }
    if (same_format(before, u.geometry))
        return false;
    u.format_checked = false; // a new disk: its own tracks may be checked in turn
    return true;
}

} // namespace

bool offers_raw_commands(int control)
{
    // Too long a command is refused for what it is (EINVAL) before anything
    // reaches the controller; a kernel without raw commands says EOPNOTSUPP.
    floppy_raw_cmd probe{};
    probe.cmd_count = 255;
    return device.ioctl(control, FDRAWCMD, &probe) != 0 && (errno == EINVAL || errno == EIO);
}

std::optional<pass_result> raw_pass(floppy_unit &u, drive &d, const floppy_struct *fixed, std::uint32_t first,
                                    std::uint16_t count, void *buffer)
{
    if (std::uint16_t code = take_over(u, d, u.auto_path))
        return pass_result{read_failure(code)};
    bool detects = fixed == nullptr;
    if (detects && !u.geometry_known) {
        if (std::uint16_t code = learn_geometry(u))
            return pass_result{read_failure(code)};
        u.format_checked = false; // a format learnt anew may be checked in turn
    }
    const floppy_struct &g = detects ? u.geometry : *fixed;
    if (!raw_readable(g))
        return std::nullopt;
    // A disk changed for one of another format would be read in the old one.
    auto changed = [&] {
        if (!detects || !driver_saw_change(u))
            return false;
        u.geometry_known = false;
        return true;
    };
    auto *bytes = static_cast<char *>(buffer);
    int most_tries = 1;
    std::uint32_t done = 0;
    while (done < count) {
        std::uint32_t sector = first + done;
        unsigned per_cylinder = g.sect * g.head;
        unsigned c = sector / per_cylinder, h = sector / g.sect % g.head, s = sector % g.sect;
        if (sector >= g.size || c >= g.track) {
            pass_result result{read_failure(dos::packed_code(bios_not_found, dos::sector_not_found)), most_tries};
            result.first_failed_sector = static_cast<std::int32_t>(sector); // the first the disk does not have
            return result;
        }
        unsigned n = std::min<unsigned>(count - done, g.sect - s);
        raw_result track{};
        int tries = 0;
        u.last_retries = {true, sector - s, {}, false};
        while (tries < u.tries) {
            ++tries;
            track = raw_read_track(u, g, c, h, s, n, bytes + std::size_t{done} * sector_bytes);
            if (track.error || !track.bios || track.bios == bios_timeout)
                break; // read, or nothing answered: another try would wait for nothing again
            if (track.failed_at >= 0 && static_cast<std::size_t>(track.failed_at) < u.last_retries.named.size())
                u.last_retries.named.set(static_cast<std::size_t>(track.failed_at));
            else
                u.last_retries.unnamed = true;
            if (changed())
                return pass_result{read_failure(changed_disk), std::max(most_tries, tries)};
        }
        most_tries = std::max(most_tries, tries);
        if (track.error) {
            mapped_error mapped = map_errno(track.error);
            if (mapped.reopen && detects)
                u.geometry_known = false;
            return pass_result{read_failure(mapped.code), most_tries};
        }
        if (track.bios) {
            // Misplaced before anything of the pass read: a sector read
            // before it at the same rate and spacing would prove the format.
            bool misplaced = (track.bios == bios_address_mark || track.bios == bios_not_found) && done == 0 &&
                             (track.failed_at < 0 || static_cast<unsigned>(track.failed_at) == s);
            if (misplaced && detects && changed_unseen(u))
                return pass_result{read_failure(changed_disk), most_tries};
            if (track.bios == bios_timeout && detects)
                u.geometry_known = false; // the next disk may have another format
            std::uint16_t code = dos::packed_code(track.bios, dos_code_of_bios(track.bios));
            pass_result result{read_failure(code), most_tries};
            if (track.failed_at >= 0 && track.bios != bios_timeout)
                result.first_failed_sector = static_cast<std::int32_t>(sector - s + static_cast<unsigned>(track.failed_at));
            return result;
        }
        done += n;
    }
    pass_result result{changed() ? read_failure(changed_disk) : read_outcome{false, 0}, most_tries};
    u.format_checked = false;
    return result;
}

} // namespace linux_layer
