#include "drives/floppy.h"

#include "drives/block_read.h"
#include "drives/device_calls.h"
#include "drives/errno_map.h"
#include "drives/floppy_bios.h"
#include "exits/exit_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fdreg.h>
#include <linux/major.h>
#include <sys/sysmacros.h>

namespace linux_layer {

namespace {

// Open for ioctls only: the driver takes settings, flushes and raw commands
// only from such a descriptor or a writable one, and this one can neither
// read nor write data.
constexpr int ioctl_only = 3;
constexpr int max_units = 8;          // four drives on each of two controllers
constexpr int default_tries = 4;      // as MS-DOS's disk driver tries a read
constexpr std::uint16_t sector_bytes = 512;

struct unit_state {
    bool used = false;
    int number = 0;             // the drive on the controllers, 0 to 7
    std::string path;           // the node the control descriptor is open on
    bool fixed_format = false;  // the node the user named has a fixed format
    int control = -1;           // the ioctl-only descriptor
    bool raw = false;           // passes go as raw controller commands
    bool geometry_known = false;
    floppy_struct geometry{};
    int tries = default_tries;  // on the raw path
    drive *holder = nullptr;    // the letter whose read descriptor may be open
    bool retries_set = false;   // the driver's setting was changed and must go back
    bool restored = false;
    floppy_max_errors before{};
};

unit_state units[max_units];

int drive_number(dev_t node)
{
    unsigned m = minor(node);
    return static_cast<int>((m & 3) | ((m & 0x80) >> 5));
}

// The node of a drive that detects the format of the disk by itself.
dev_t auto_node(int number)
{
    return makedev(FLOPPY_MAJOR, static_cast<unsigned>((number & 3) | ((number & 4) << 5)));
}

// The raw interface is there when a command the driver must refuse is
// refused for what it is, not with EOPNOTSUPP: too long a command is turned
// down before anything reaches the controller.
bool offers_raw_commands(int control)
{
    floppy_raw_cmd probe{};
    probe.cmd_count = 255;
    return device.ioctl(control, FDRAWCMD, &probe) != 0 && (errno == EINVAL || errno == EIO);
}

// A geometry the raw commands can read as DOS sectors.
bool raw_readable(const floppy_struct &g)
{
    return g.sect > 0 && g.head > 0 && g.head <= 2 && g.track > 0 && FD_SIZECODE(&g) == 2 &&
           !(g.stretch & FD_SWAPSIDES);
}

// After the driver refused to open the node of a drive (ENXIO): an empty
// drive, or on a node that detects the format, a disk whose format it could
// not learn from sector 0.  The drive's change line tells them apart: it
// stays active while no disk is in the drive.
std::uint16_t empty_or_unknown(const unit_state &u)
{
    floppy_drive_struct state{};
    if (device.ioctl(u.control, FDPOLLDRVSTAT, &state) != 0)
        return dos::not_ready;
    if (state.flags & FD_DISK_CHANGED)
        return dos::not_ready;
    return u.fixed_format ? dos::not_ready : dos::unknown_media;
}

// Whether the disk was taken out or changed since the driver last looked.
bool disk_changed(const unit_state &u)
{
    floppy_drive_struct state{};
    return device.ioctl(u.control, FDPOLLDRVSTAT, &state) == 0 && (state.flags & FD_DISK_CHANGED);
}

// Makes `d` the letter that reads the unit.  Another letter's read
// descriptor is closed first; a letter that names another node of the drive
// takes the control descriptor over to its node, as the driver refuses a
// second node of a drive that is open.  0, or the DOS code of the failure.
std::uint16_t take_over(unit_state &u, drive &d)
{
    if (u.holder == &d)
        return 0;
    if (u.holder)
        close_drive(*u.holder);
    u.holder = &d;
    if (d.path == u.path)
        return 0;
    struct stat info;
    if (device.stat(d.path.c_str(), &info) != 0)
        return map_errno(errno).code;
    device.close(u.control);
    u.control = device.open(d.path.c_str(), ioctl_only | O_NONBLOCK | O_CLOEXEC);
    if (u.control < 0)
        return map_errno(errno).code;
    u.path = d.path;
    u.fixed_format = ((minor(info.st_rdev) >> 2) & 0x1F) != 0;
    return 0;
}

// A pass on the driver's own path: the track buffer emptied, then a plain
// read of the node.  The driver's error count, where it keeps one, tells
// the tries.
pass_result driver_pass(unit_state &u, drive &d, std::uint32_t first, std::uint16_t count, void *buffer)
{
    if (std::uint16_t code = take_over(u, d))
        return {read_failure(code)};
    if (device.ioctl(u.control, FDFLUSH, nullptr) != 0) {
        // Without the flush the read would be answered from memory.
        mapped_error mapped = map_errno(errno);
        close_drive(d);
        return {read_failure(mapped.reopen ? mapped.code : dos::general_failure)};
    }
    bool counting = device.ioctl(u.control, FDWERRORCLR, nullptr) == 0;
    if (d.fd < 0) {
        d.fd = device.open(d.path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
        if (d.fd < 0) {
            int error = errno;
            return {read_failure(error == ENXIO ? empty_or_unknown(u) : map_errno(error).code)};
        }
    }
    std::size_t wanted = std::size_t{count} * sector_bytes;
    ssize_t n = read_fully(d.fd, static_cast<char *>(buffer), wanted, static_cast<off_t>(first) * sector_bytes);
    read_outcome outcome{false, 0};
    if (n < 0 && errno == EIO && disk_changed(u)) {
        // The driver's EIO for a disk taken out or changed during the read.
        close_drive(d);
        outcome = read_failure(dos::not_ready);
    } else if (n < 0) {
        outcome = failure_from_errno(d, errno);
    } else if (static_cast<std::size_t>(n) < wanted) {
        outcome = read_failure(dos::sector_not_found); // the run reaches past the end of the disk
    }
    pass_result result{outcome};
    floppy_write_errors errors{};
    if (counting && device.ioctl(u.control, FDWERRORGET, &errors) == 0) {
        // badness is the highest error count of a request: the tries that
        // failed.  A request that succeeded needed one try more.
        int tries = static_cast<int>(errors.badness) + (outcome.failed ? 0 : 1);
        result.tries = std::max(tries, 1);
    }
    return result;
}

struct raw_result {
    std::uint8_t bios;  // 0: read
    int error;          // an errno the driver gave instead of an answer, or 0
};

// One READ DATA of `n` sectors from sector `s` (0-based) of one track.
raw_result raw_read_track(unit_state &u, unsigned c, unsigned h, unsigned s, unsigned n, void *buffer)
{
    const floppy_struct &g = u.geometry;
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
    return {bios ? bios : bios_controller, 0};
}

// Learns the disk's format on the node that detects it: the driver reads
// sector 0 when the node is opened for reading, also after a disk change.
std::uint16_t learn_geometry(unit_state &u)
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

// A pass as raw READ DATA commands, one a track, each tried as often as
// the unit's tries allow; the pass's tries are those of its worst track.
pass_result raw_pass(unit_state &u, std::uint32_t first, std::uint16_t count, void *buffer)
{
    if (!u.geometry_known) {
        if (std::uint16_t code = learn_geometry(u))
            return {read_failure(code)};
    }
    if (!raw_readable(u.geometry)) {
        u.raw = false; // a format the raw commands cannot read as DOS sectors
        return {read_failure(dos::unknown_media)};
    }
    const floppy_struct &g = u.geometry;
    auto *bytes = static_cast<char *>(buffer);
    int most_tries = 1;
    std::uint32_t done = 0;
    while (done < count) {
        std::uint32_t sector = first + done;
        unsigned per_cylinder = g.sect * g.head;
        unsigned c = sector / per_cylinder, h = sector / g.sect % g.head, s = sector % g.sect;
        if (sector >= g.size || c >= g.track) {
            return {read_failure(static_cast<std::uint16_t>(bios_not_found << 8 | dos::sector_not_found)), most_tries};
        }
        unsigned n = std::min<unsigned>(count - done, g.sect - s);
        raw_result result{};
        int tries = 0;
        while (tries < u.tries) {
            ++tries;
            result = raw_read_track(u, c, h, s, n, bytes + std::size_t{done} * sector_bytes);
            if (result.error || !result.bios || result.bios == bios_timeout)
                break; // read, or nothing answered: another try would wait for nothing again
        }
        most_tries = std::max(most_tries, tries);
        if (result.error) {
            mapped_error mapped = map_errno(result.error);
            if (mapped.reopen)
                u.geometry_known = u.fixed_format;
            return {read_failure(mapped.code), most_tries};
        }
        if (result.bios) {
            if (result.bios == bios_timeout && !u.fixed_format)
                u.geometry_known = false; // the next disk may have another format
            std::uint16_t code = static_cast<std::uint16_t>(result.bios << 8 | dos_code_of_bios(result.bios));
            return {read_failure(code), most_tries};
        }
        done += n;
    }
    return {{false, 0}, most_tries};
}

} // namespace

bool is_floppy(const struct stat &info) { return S_ISBLK(info.st_mode) && major(info.st_rdev) == FLOPPY_MAJOR; }

dev_t floppy_drive_node(dev_t node) { return auto_node(drive_number(node)); }

int attach_floppy(const std::string &path, std::string &problem)
{
    struct stat info;
    if (device.stat(path.c_str(), &info) != 0 || !is_floppy(info))
        return -1;
    int number = drive_number(info.st_rdev);
    for (int i = 0; i < max_units; ++i)
        if (units[i].used && units[i].number == number)
            return i;
    int slot = 0;
    while (slot < max_units && units[slot].used)
        ++slot;
    if (slot == max_units)
        return -1;
    int fd = device.open(path.c_str(), ioctl_only | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            problem = "cf needs read and write permission on the floppy drive's node: it opens it for "
                      "ioctls only (no data moves through that descriptor) to make every pass reach the "
                      "disk; join the group that owns it (usermod -aG floppy USER, or disk) or add a "
                      "udev rule";
        return -1; // otherwise no drive answers there: the passes say so
    }
    unit_state &u = units[slot];
    u = unit_state{};
    u.used = true;
    u.number = number;
    u.path = path;
    u.control = fd;
    u.fixed_format = ((minor(info.st_rdev) >> 2) & 0x1F) != 0;
    u.raw = offers_raw_commands(fd);
    if (u.raw && u.fixed_format) {
        // The raw commands go to the node that detects the format; the
        // fixed node gives the geometry.  The two are never open together.
        std::string auto_path = "/dev/fd" + std::to_string(number);
        struct stat other;
        u.raw = device.ioctl(fd, FDGETPRM, &u.geometry) == 0 && raw_readable(u.geometry) &&
                device.stat(auto_path.c_str(), &other) == 0 && S_ISBLK(other.st_mode) &&
                other.st_rdev == auto_node(number);
        if (u.raw) {
            device.close(fd);
            u.control = device.open(auto_path.c_str(), ioctl_only | O_NONBLOCK | O_CLOEXEC);
            if (u.control >= 0) {
                u.path = auto_path;
                u.geometry_known = true;
            } else {
                u.raw = false;
                u.control = device.open(path.c_str(), ioctl_only | O_NONBLOCK | O_CLOEXEC);
                if (u.control < 0) {
                    u.used = false;
                    return -1;
                }
            }
        }
    }
    return slot;
}

std::string set_retries(int unit, int tries)
{
    unit_state &u = units[unit];
    u.tries = tries;
    if (u.raw || u.retries_set)
        return {}; // the raw path makes its tries itself; the driver's setting is changed once a drive
    floppy_max_errors before{};
    if (device.ioctl(u.control, FDGETMAXERRS, &before) != 0)
        return std::strerror(errno);
    // The driver gives up once its error count exceeds abort: abort + 1 tries.
    floppy_max_errors wanted = before;
    wanted.abort = static_cast<unsigned>(tries - 1);
    wanted.read_track = std::min(wanted.read_track, wanted.abort);
    if (device.ioctl(u.control, FDSETMAXERRS, &wanted) != 0)
        return std::strerror(errno);
    u.before = before;
    u.retries_set = true;
    static bool registered = false;
    if (!registered) {
        registered = true;
        on_every_exit(restore_retries, exit_phase::driver);
    }
    return {};
}

pass_result floppy_read(int unit, drive &d, std::uint32_t first, std::uint16_t count, void *buffer)
{
    unit_state &u = units[unit];
    if (u.raw) {
        pass_result result = raw_pass(u, first, count, buffer);
        if (u.raw || !result.outcome.failed)
            return result;
        // The disk's format is one the raw commands cannot read: the driver's way.
    }
    return driver_pass(u, d, first, count, buffer);
}

void restore_retries()
{
    for (unit_state &u : units) {
        if (!u.used || !u.retries_set || u.restored)
            continue;
        u.restored = true;
        device.ioctl(u.control, FDSETMAXERRS, &u.before);
    }
}

void forget_floppies()
{
    for (unit_state &u : units) {
        if (u.used && u.control >= 0)
            device.close(u.control);
        u = unit_state{};
    }
}

} // namespace linux_layer
