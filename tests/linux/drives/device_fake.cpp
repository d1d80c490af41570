/*
 * Answers the system calls that reach linux_layer::device out of one scripted fake_devices, which
 * the global fake points to. A path is looked up in the sysfs map or in nodes; fake_open files it
 * under a new descriptor number, and reads and ioctls find it again by that number. Floppy ioctls
 * go on to floppy_ioctl, while block sizes and SG_IO are answered in fake_ioctl. Tests queue
 * errors and answers beforehand, the calls take them from the front, and the log tells what was
 * asked. fake must be set, by answer_with or the real_drive fixture, before a call is made.
 */
#include "device_fake.h"

#include "drives/floppy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fdreg.h>
#include <linux/fs.h>
#include <map>
#include <scsi/sg.h>
#include <string>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace drive_fakes {

namespace {

// A floppy's minor number holds the drive in bits 0 and 1 and the format type in the five bits
// above: 28 is drive 0 with type 7, the 1.44 MB format. Types used here need a row in
// driver_format. On major 8 a minor that is a multiple of 16 is a whole disk, so 20 is partition 4
// of the disk at 16.
const std::map<std::string, dev_t> nodes = {
    {"/dev/fd0", makedev(2, 0)},    {"/dev/fd0u720", makedev(2, 16)}, {"/dev/fd0u1440", makedev(2, 28)},
    {"/dev/fd0h1200", makedev(2, 8)},
    {"/dev/fd1", makedev(2, 1)},    {"/dev/sdb", makedev(8, 16)},     {"/dev/sdb4", makedev(8, 20)},
};

} // namespace

// Unrecovered read error (03/11) of `block`, named as `how` says.
std::vector<std::uint8_t> medium_error_at(std::uint64_t block, named_by how)
{
    if (how == named_by::descriptor_format) {
        std::vector<std::uint8_t> s = descriptor_sense(0x3, 0x11);
        // Byte 7 counts what follows the 8-byte header: a 4-byte descriptor head and the 8 bytes
        // of the block number, high byte first.
        s[7] = 12;
        s.insert(s.end(), {0x00, 0x0A, 0x80, 0});
        for (int shift = 56; shift >= 0; shift -= 8)
            s.push_back(static_cast<std::uint8_t>(block >> shift));
        return s;
    }
    std::vector<std::uint8_t> s = fixed_sense(0x3, 0x11);
    if (how == named_by::fixed_format) {
        // The valid bit says that bytes 3 to 6 hold a block number. With named_by::nothing it
        // stays clear and those bytes stay 0. The field has 32 bits, so higher bits of the block
        // are lost.
        s[0] |= 0x80;
        for (int i = 0; i < 4; ++i)
            s[3 + i] = static_cast<std::uint8_t>(block >> (24 - 8 * i));
    }
    return s;
}


floppy_struct driver_format(unsigned type)
{
    // The driver's table: 1.2 MB (type 2), 720 KB (4) and 1.44 MB (7).
    if (type == 2)
        return {2400, 15, 2, 80, 0, 0x1B, 0x00, 0xDF, 0x54, nullptr};
    if (type == 4)
        return {1440, 9, 2, 80, 0, 0x2A, 0x02, 0xDF, 0x50, nullptr};
    // Type 7 and every type without a row above end here.
    return {2880, 18, 2, 80, 0, 0x1B, 0x00, 0xCF, 0x6C, nullptr};
}

// Points to an object the test owns, which must outlive the calls made through it.
fake_devices *fake = nullptr;

namespace {


void note(const std::string &entry)
{
    fake->log.push_back(entry);
    // A forked child's log vector is out of its parent's reach, so entries also go down the pipe.
    // They are written at once, before the next call, and so outlast an end by signal.
    if (fake->log_pipe >= 0) {
        std::string line = entry + "\n";
        if (write(fake->log_pipe, line.data(), line.size()) < 0)
            _exit(9);
    }
}

bool is_floppy_node(dev_t node) { return major(node) == 2; }
int drive_of(dev_t node) { return static_cast<int>(minor(node) & 3); }

// The driver looks at the drive's change line, as it does at every command
// and poll: a disk swapped since is noticed, the format it had forgotten.
void driver_looks()
{
    // Zero means no swap is waiting. Otherwise the swap is taken up once: the new format goes in
    // and detection is lost, but change_seen is set only if a block had been read before.
    if (!fake->swapped_for)
        return;
    fake->disk_format = fake->swapped_for;
    fake->swapped_for = 0;
    fake->detected = false;
    fake->change_seen = fake->change_seen || fake->block_read;
}

int fake_stat(const char *path, struct stat *info)
{
    std::memset(info, 0, sizeof *info);
    std::string p = path;
    if (fake->sysfs_mounted && (p == "/sys/dev/block/8:16" || p == "/sys/dev/block/8:20")) {
        info->st_mode = S_IFDIR | 0755;
        return 0;
    }
    if (fake->sysfs_mounted && p == "/sys/dev/block/8:20/partition") {
        info->st_mode = S_IFREG | 0444;
        return 0;
    }
    // Sysfs names other than the three above fall through to here and get ENOENT. That is how
    // /dev/sdb, which has no partition entry, differs from /dev/sdb4.
    auto it = nodes.find(p);
    if (it == nodes.end()) {
        errno = ENOENT;
        return -1;
    }
    info->st_mode = S_IFBLK | 0660;
    info->st_rdev = it->second;
    return 0;
}

int fake_open(const char *path, int flags)
{
    int access = flags & O_ACCMODE;
    // Logged before the checks, so a refused open counts in the log too.
    note(std::string("open ") + path + (access == 3 ? " ioctl-only" : ""));
    EXPECT_NE(access, O_WRONLY);
    EXPECT_NE(access, O_RDWR);
    // Sysfs files come before the permission and node checks and use up no queued open error.
    // Their node of 0 keeps them from counting as floppies.
    if (fake->sysfs.count(path)) {
        fake->files[fake->next_fd] = {path, 0, access};
        return fake->next_fd++;
    }
    if (fake->refused.count(path)) {
        errno = EACCES;
        return -1;
    }
    auto it = nodes.find(path);
    if (it == nodes.end()) {
        errno = ENOENT;
        return -1;
    }
    dev_t node = it->second;
    if (access == 3 && !fake->may_write) {
        errno = EACCES;
        return -1;
    }
    if (is_floppy_node(node)) {
        // The driver refuses a second node of a drive that is open, here or in another program.
        bool busy = !fake->held_elsewhere.empty() && fake->held_elsewhere != path &&
                    drive_of(nodes.at(fake->held_elsewhere)) == drive_of(node);
        // The same node may be opened again, as for a read descriptor beside an ioctl-only one; a
        // different node of the same drive is what makes it busy. /dev/fd0u720 (minor 16) and
        // /dev/fd0 (minor 0) are both drive 0.
        for (auto &[fd, file] : fake->files)
            busy = busy || (is_floppy_node(file.node) && drive_of(file.node) == drive_of(node) && file.node != node);
        if (busy) {
            errno = EBUSY;
            return -1;
        }
    }
    if (access == O_RDONLY) {
        // Ioctl-only opens never take from this queue. A queued 0 lets its open go on to the disk
        // checks below, which may still fail it.
        if (!fake->open_errors.empty()) {
            int error = fake->open_errors.front();
            fake->open_errors.pop_front();
            if (error) {
                errno = error;
                return -1;
            }
        }
        if (is_floppy_node(node) && !(flags & O_NONBLOCK)) {
            // The driver checks for a disk, takes note of a change, and on
            // the auto-detecting node reads sector 0 to learn its format.
            driver_looks();
            // Cleared after driver_looks, which may have just set it, and before the disk check,
            // so even an open that then fails forgets the change.
            fake->change_seen = false;
            // An empty drive and an undetectable format give the same ENXIO; the caller has to
            // poll the drive to tell them apart. Nodes of a fixed format (minor 4 and up) open
            // without detection.
            if (!fake->disk_in || fake->change_line || (minor(node) < 4 && !fake->format_known)) {
                errno = ENXIO;
                return -1;
            }
            if (minor(node) < 4) {
                fake->detected = true;
                fake->detected_format = fake->disk_format;
                fake->block_read = true;
            }
        }
    }
    // Numbers start at 100 and are not reused, so a stale descriptor is not mistaken for a newer
    // file.
    fake->files[fake->next_fd] = {path, node, access};
    return fake->next_fd++;
}

int fake_close(int fd)
{
    EXPECT_EQ(fake->files.count(fd), 1u) << "close of a descriptor that is not open";
    fake->files.erase(fd);
    return 0;
}

ssize_t fake_pread(int fd, void *into, std::size_t length, off_t offset)
{
    // Sysfs reads start at the beginning whatever the offset, and leave no trace in the log.
    auto sysfs = fake->sysfs.find(fake->files.at(fd).path);
    if (sysfs != fake->sysfs.end()) {
        std::size_t n = std::min(length, sysfs->second.size());
        std::memcpy(into, sysfs->second.data(), n);
        return static_cast<ssize_t>(n);
    }
    // Logged in sectors of 512 bytes: 1024 bytes at offset 3584 give "pread 7 2".
    note("pread " + std::to_string(offset / 512) + " " + std::to_string(length / 512));
    EXPECT_EQ(fake->files.at(fd).access, O_RDONLY);
    fake->current_badness = 0;
    // Taken before the queued read error, so a read that fails still leaves its error count for
    // FDWERRORGET.
    if (!fake->badness.empty()) {
        fake->current_badness = fake->badness.front();
        fake->badness.pop_front();
    }
    // A queued error returns before the driver looks at the disk: a waiting swap stays unnoticed,
    // the flush is not used up and no read is counted.
    if (!fake->read_errors.empty()) {
        int error = fake->read_errors.front();
        fake->read_errors.pop_front();
        if (error) {
            errno = error;
            return -1;
        }
    }
    if (dev_t node = fake->files.at(fd).node; is_floppy_node(node)) {
        // A disk changed since the node was opened: the driver refuses the
        // request until the node is opened again.
        driver_looks();
        if (fake->change_seen) {
            errno = EIO;
            return -1;
        }
        fake->block_read = true;
        // As the driver does at the end of the disk: what is there, then
        // nothing.  The auto-detecting node with no format has the size
        // of 8 sectors.
        off_t sectors = minor(node) < 4 && !fake->detected ? 8 : fake->disk_sectors;
        // With 2880 sectors, 1024 bytes at sector 2879 shrink to 512, and at sector 2880 to 0. The
        // floor of 0 keeps a negative rest from turning into a huge size_t.
        if (sectors >= 0)
            length = std::min(length, static_cast<std::size_t>(std::max<off_t>(sectors * 512 - offset, 0)));
        if (fake->flushed)
            ++fake->disk_reads;
        else
            ++fake->buffer_reads;
        // One flush serves one read; a second read without a new flush counts as answered from the
        // buffer.
        fake->flushed = false;
    }
    // For a device the caller's buffer is left as it was; the length is the whole answer.
    return static_cast<ssize_t>(length);
}

int fake_fstat(int fd, struct stat *info)
{
    std::memset(info, 0, sizeof *info);
    info->st_mode = S_IFBLK | 0660;
    info->st_rdev = fake->files.at(fd).node;
    return 0;
}

int floppy_ioctl(const open_file &file, unsigned long request, void *argument)
{
    // Bit 40h of the request number: only for a descriptor opened for
    // writing or for ioctls only.
    if ((request & 0x40) && file.access == O_RDONLY) {
        // FDFLUSH, number 4Bh, on a read descriptor is logged as "refused 75".
        note("refused " + std::to_string(request & 0xFF));
        errno = EPERM;
        return -1;
    }
    switch (request) {
    case FDFLUSH:
        note("FDFLUSH");
        if (fake->flush_errno) {
            errno = fake->flush_errno;
            return -1;
        }
        fake->flushed = true;
        return 0;
    case FDGETMAXERRS:
        note("FDGETMAXERRS");
        *static_cast<floppy_max_errors *>(argument) = fake->max_errors;
        return 0;
    case FDSETMAXERRS: {
        auto *set = static_cast<floppy_max_errors *>(argument);
        note("FDSETMAXERRS " + std::to_string(set->abort) + " " + std::to_string(set->read_track));
        fake->max_errors = *set;
        return 0;
    }
    case FDWERRORCLR:
        fake->current_badness = 0;
        return 0;
    case FDWERRORGET: {
        floppy_write_errors errors{};
        errors.badness = fake->current_badness;
        *static_cast<floppy_write_errors *>(argument) = errors;
        return 0;
    }
    case FDPOLLDRVSTAT:
    case FDGETDRVSTAT: {
        // Polling looks at the drive; getting gives what the driver last saw.
        if (request == FDPOLLDRVSTAT && fake->poll_errno) {
            errno = fake->poll_errno;
            return -1;
        }
        if (request == FDPOLLDRVSTAT)
            driver_looks();
        floppy_drive_struct state{};
        state.keep_data = fake->keep_data;
        // With the drive empty and no change noted, polling reports FD_DISK_CHANGED and getting
        // does not. A change already noted shows in both.
        if ((request == FDPOLLDRVSTAT && (!fake->disk_in || fake->change_line)) || fake->change_seen)
            state.flags |= FD_DISK_CHANGED;
        *static_cast<floppy_drive_struct *>(argument) = state;
        return 0;
    }
    case FDGETPRM: {
        // /dev/fd0u720 has minor 16, so type 4 and always the 720 KB format. Type 0 depends on
        // detection and gives the detected format, which lags behind disk_format while a swap is
        // unseen.
        unsigned type = (minor(file.node) >> 2) & 0x1F;
        if (type == 0 && !fake->detected) {
            errno = ENODEV;
            return -1;
        }
        *static_cast<floppy_struct *>(argument) = driver_format(type ? type : fake->detected_format);
        return 0;
    }
    case FDCLRPRM:
        // The driver forgets the format and, as after a change, detects it
        // again from sector 0 where it can.
        note("FDCLRPRM");
        // Must come before change_seen is cleared: a swap taken up afterwards would leave the
        // change marked and the next pread failing with EIO.
        driver_looks();
        fake->change_seen = false;
        fake->keep_data = 0;
        fake->detected = fake->disk_in && !fake->change_line && fake->format_known;
        if (fake->detected) {
            fake->detected_format = fake->disk_format;
            fake->block_read = true;
        }
        return 0;
    case FDRESET:
        note("FDRESET");
        ++fake->resets;
        return 0;
    case FDRAWCMD: {
        if (!fake->raw_commands) {
            errno = EOPNOTSUPP;
            return -1;
        }
        if ((minor(file.node) >> 2) & 0x1F) {
            errno = EINVAL; // a fixed-format node
            return -1;
        }
        auto *cmd = static_cast<floppy_raw_cmd *>(argument);
        if (cmd->cmd_count > FD_RAW_CMD_FULLSIZE) {
            errno = EINVAL;
            return -1;
        }
        note("FDRAWCMD");
        driver_looks(); // its seek clears the change line, and the driver keeps the change
        // Copied before the reply is filled in, so tests see the command as it was asked.
        fake->raw_cmds.push_back(*cmd);
        raw_answer answer;
        // Read after driver_looks, so a disk just swapped in is the one that answers. A command at
        // the 720 KB rate on a 1.44 MB disk finds no address mark.
        floppy_struct disk = driver_format(fake->disk_format);
        if (cmd->rate != (disk.rate & 0x43))
            answer = {0x40, 0x01, 0x00}; // no address mark at that data rate
        else if (cmd->cmd[6] > disk.sect || cmd->cmd[2] >= disk.track)
            answer = {0x40, 0x04, 0x00, 0, 0, false}; // no such sector on the disk
        // A queued answer replaces the computed one. An empty drive overrides both, yet the queued
        // answer is used up.
        if (!fake->raw.empty()) {
            answer = fake->raw.front();
            fake->raw.pop_front();
        }
        if (!fake->disk_in) {
            answer = {0x40, 0, 0, FD_RAW_DISK_CHANGE, 0, false};
        }
        // The ioctl itself fails here, so the reply bytes stay unwritten.
        if (answer.error) {
            cmd->flags |= FD_RAW_HARDFAILURE | FD_RAW_FAILURE;
            errno = answer.error;
            return -1;
        }
        cmd->reply_count = 7;
        cmd->reply[0] = answer.st0;
        cmd->reply[1] = answer.st1;
        cmd->reply[2] = answer.st2;
        cmd->flags |= answer.extra_flags;
        // The top two bits of ST0 tell how the command ended: 20h leaves them 0, a normal end,
        // while 40h marks a failure although the ioctl returns 0.
        if (answer.st0 & 0xC0)
            cmd->flags |= FD_RAW_FAILURE;
        // length goes back as the bytes not transferred; without all_read it keeps the length
        // asked.
        if (answer.all_read)
            cmd->length = 0;
        if (answer.stopped_at) {
            cmd->reply[3] = cmd->cmd[2];
            cmd->reply[4] = cmd->cmd[3];
            cmd->reply[5] = answer.stopped_at;
        }
        return 0;
    }
    }
    errno = ENOTTY;
    return -1;
}

int fake_ioctl(int fd, unsigned long request, void *argument)
{
    const open_file &file = fake->files.at(fd);
    if (is_floppy_node(file.node))
        return floppy_ioctl(file, request, argument);
    if (request == BLKSSZGET) {
        *static_cast<int *>(argument) = fake->logical_sector;
        return 0;
    }
    if (request == BLKGETSIZE64) {
        *static_cast<std::uint64_t *>(argument) = fake->disk_bytes;
        return 0;
    }
    if (request == SG_IO) {
        auto *io = static_cast<sg_io_hdr_t *>(argument);
        if (minor(file.node) % 16 != 0) {
            errno = ENOTTY; // a partition's node, to a user without CAP_SYS_RAWIO
            return -1;
        }
        // Recorded after the partition check, so refused commands appear neither here nor in the
        // log.
        fake->cdbs.emplace_back(io->cmdp, io->cmdp + io->cmd_len);
        fake->scsi_paths.push_back(file.path);
        note("SG_IO");
        const std::uint8_t *cdb = io->cmdp;
        // The 10-byte layout: block in bytes 2 to 5, count in bytes 7 and 8, high byte first.
        // READ(16) replaces both below.
        std::uint64_t block = std::uint64_t{cdb[2]} << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
        unsigned blocks = cdb[7] << 8 | cdb[8];
        if (cdb[0] == 0x88) { // READ(16): 64-bit block, 32-bit count
            block = 0;
            for (int i = 2; i < 10; ++i)
                block = block << 8 | cdb[i];
            blocks = static_cast<unsigned>(cdb[10]) << 24 | cdb[11] << 16 | cdb[12] << 8 | cdb[13];
        }
        // Stands when no answer is queued and the drive has no bad blocks: the ioctl fails with
        // ENOTTY.
        scsi_answer answer{ENOTTY, {}, 0, 0, 0};
        if (!fake->scsi.empty()) {
            answer = fake->scsi.front();
            fake->scsi.pop_front();
        } else if (!fake->bad_blocks.empty()) {
            answer = {};
            // Finds the first bad block at or after the start. With 5 and 9 bad, a read of 3
            // blocks from 4 fails at 5, while 3 blocks from 6 end at 8 and succeed.
            auto bad = fake->bad_blocks.lower_bound(block);
            if (bad != fake->bad_blocks.end() && *bad < block + blocks)
                answer.sense = medium_error_at(*bad, fake->named);
        }
        EXPECT_EQ(io->dxfer_len, blocks * static_cast<unsigned>(fake->logical_sector));
        // Queued failures and medium errors win over this check. At 512-byte sectors the default 1
        // GiB has 2097152 blocks, so block 2097151 can be read alone but not together with the
        // next.
        if (answer.sense.empty() && !answer.ioctl_errno && (block + blocks) * fake->logical_sector > fake->disk_bytes)
            answer.sense = {0x70, 0, 0x5, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x21, 0, 0, 0, 0, 0}; // past the end
        // Every 512 bytes read hold their sector's number on the disk.
        auto *bytes = static_cast<std::uint8_t *>(io->dxferp);
        for (unsigned k = 0; answer.sense.empty() && k < io->dxfer_len / 512; ++k) {
            // Counted in 512-byte units whatever the logical sector: block 10 of 2048 bytes is
            // marked 40 to 43. The low 16 bits are stored, low byte first, as
            // real_drive::number_in reads them.
            std::uint64_t sector = block * static_cast<unsigned>(fake->logical_sector) / 512 + k;
            bytes[k * 512] = static_cast<std::uint8_t>(sector);
            bytes[k * 512 + 1] = static_cast<std::uint8_t>(sector >> 8);
        }
        if (answer.ioctl_errno) {
            errno = answer.ioctl_errno;
            return -1;
        }
        io->resid = 0;
        io->info = SG_INFO_OK;
        io->sb_len_wr = 0;
        io->status = 0;
        io->host_status = answer.host_status;
        io->driver_status = answer.driver_status;
        io->duration = answer.duration_ms;
        // A transport failure leaves the ioctl's return value at 0; it shows in these fields, with
        // the whole transfer reported as missing.
        if (answer.host_status || answer.driver_status) {
            io->info = SG_INFO_CHECK;
            io->resid = static_cast<int>(io->dxfer_len);
        }
        if (!answer.sense.empty()) {
            io->status = 0x02; // check condition
            io->driver_status = 0x08; // sense data is valid
            io->info = SG_INFO_CHECK;
            // The kernel gives as much of the sense data as the caller has room for.
            std::size_t given = std::min<std::size_t>(answer.sense.size(), io->mx_sb_len);
            std::memcpy(io->sbp, answer.sense.data(), given);
            io->sb_len_wr = static_cast<unsigned char>(given);
            // The mask drops the valid bit, so F0h counts as 70h, the fixed format with its key in
            // byte 2. From 72h on the key is in byte 1. Queued sense data must be long enough to
            // hold its key.
            bool descriptor = (answer.sense[0] & 0x7F) >= 0x72;
            if ((answer.sense[descriptor ? 1 : 2] & 0x0F) != 0x1)
                io->resid = static_cast<int>(io->dxfer_len); // nothing read, but for a recovered error
        }
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

} // namespace

// Filled by position, so the order must match the members of device_calls.
const linux_layer::device_calls fake_calls = {fake_open, fake_close, fake_pread, fake_ioctl, fake_fstat, fake_stat};

// Byte 7 counts the bytes after the first 8, so 10 for 18 in all. The valid bit is clear: no block
// is named until medium_error_at adds one.
std::vector<std::uint8_t> fixed_sense(std::uint8_t key, std::uint8_t asc)
{
    std::vector<std::uint8_t> s(18, 0);
    s[0] = 0x70;
    s[2] = key;
    s[7] = 10;
    s[12] = asc;
    return s;
}

std::vector<std::uint8_t> descriptor_sense(std::uint8_t key, std::uint8_t asc)
{
    // A bare header; byte 7 is 0 because no descriptors follow.
    return {0x72, key, asc, 0, 0, 0, 0, 0};
}

std::size_t count(const std::vector<std::string> &log, const std::string &entry)
{
    // Whole entries are compared, so "open /dev/fd0" does not count "open /dev/fd0 ioctl-only".
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
}

// The fake answers for this process from here on; each set-up of the floppy
// drives starts with no unit attached.
void answer_with(fake_devices &devices)
{
    // Keeps the address, not a copy, so changes a test makes later take effect at the next call.
    fake = &devices;
    linux_layer::device = fake_calls;
}

// Drives A:, B:, ... named on the command line as `paths`, with --retries `retries`.
linux_layer::drive_settings naming(const std::vector<std::string> &paths, int retries)
{
    linux_layer::drive_settings settings;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        settings.paths[i] = paths[i];
        // Marks the path as given by the user; tests of built-in drives fill in paths and leave
        // this unset.
        settings.named[i] = true;
    }
    settings.retries = retries;
    return settings;
}

} // namespace drive_fakes
