// Floppy drives and SCSI-like block devices, which this machine does not
// have: the system calls that reach them are answered here, through the
// platform layer's device seam, by a fake that refuses what the kernel's
// drivers refuse (the floppy driver's ioctls that need a descriptor opened
// for writing or for ioctls only, a second node of a drive that is open,
// raw commands on a kernel without them or on a fixed-format node).
#include "drives/device_calls.h"
#include "drives/drive_geometry.h"
#include "drives/drive_table.h"
#include "drives/floppy.h"
#include "drives/read_pass.h"
#include "drives/scsi_read.h"
#include "drives/sector_verdicts.h"
#include "exits/exit_paths.h"
#include "launcher/drive_setup.h"
#include "platform/platform.h"
#include "platform/shared/dos_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fdreg.h>
#include <linux/fs.h>
#include <map>
#include <optional>
#include <set>
#include <scsi/sg.h>
#include <string>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One SG_IO answer: an errno for the ioctl itself, or what the command did.
struct scsi_answer {
    int ioctl_errno = 0;
    std::vector<std::uint8_t> sense; // empty: no sense data
    std::uint16_t host_status = 0;
    std::uint16_t driver_status = 0;
    unsigned duration_ms = 7;
};

// One answer of the controller to a raw READ DATA.
struct raw_answer {
    std::uint8_t st0 = 0x20, st1 = 0, st2 = 0; // 20h: seek end, a normal end
    unsigned extra_flags = 0;                 // FD_RAW_HARDFAILURE, FD_RAW_DISK_CHANGE
    int error = 0;                            // errno of the ioctl
    bool all_read = true;
    std::uint8_t stopped_at = 0;              // the R of the reply (1-based), with the C and H asked; 0: none
};

// How a drive's sense data names the block of a medium error.
enum class named_by { fixed_format, descriptor_format, nothing };

std::vector<std::uint8_t> fixed_sense(std::uint8_t key, std::uint8_t asc);
std::vector<std::uint8_t> descriptor_sense(std::uint8_t key, std::uint8_t asc);

// Unrecovered read error (03/11) of `block`, named as `how` says.
std::vector<std::uint8_t> medium_error_at(std::uint64_t block, named_by how)
{
    if (how == named_by::descriptor_format) {
        std::vector<std::uint8_t> s = descriptor_sense(0x3, 0x11);
        s[7] = 12;
        s.insert(s.end(), {0x00, 0x0A, 0x80, 0});
        for (int shift = 56; shift >= 0; shift -= 8)
            s.push_back(static_cast<std::uint8_t>(block >> shift));
        return s;
    }
    std::vector<std::uint8_t> s = fixed_sense(0x3, 0x11);
    if (how == named_by::fixed_format) {
        s[0] |= 0x80;
        for (int i = 0; i < 4; ++i)
            s[3 + i] = static_cast<std::uint8_t>(block >> (24 - 8 * i));
    }
    return s;
}

struct open_file {
    std::string path;
    dev_t node;
    int access; // O_RDONLY or 3
};

const std::map<std::string, dev_t> nodes = {
    {"/dev/fd0", makedev(2, 0)},    {"/dev/fd0u720", makedev(2, 16)}, {"/dev/fd0u1440", makedev(2, 28)},
    {"/dev/fd0h1200", makedev(2, 8)},
    {"/dev/fd1", makedev(2, 1)},    {"/dev/sdb", makedev(8, 16)},     {"/dev/sdb4", makedev(8, 20)},
};

floppy_struct driver_format(unsigned type)
{
    // The driver's table: 1.2 MB (type 2), 720 KB (4) and 1.44 MB (7).
    if (type == 2)
        return {2400, 15, 2, 80, 0, 0x1B, 0x00, 0xDF, 0x54, nullptr};
    if (type == 4)
        return {1440, 9, 2, 80, 0, 0x2A, 0x02, 0xDF, 0x50, nullptr};
    return {2880, 18, 2, 80, 0, 0x1B, 0x00, 0xCF, 0x6C, nullptr};
}

struct fake_devices {
    std::vector<std::string> log;
    int log_pipe = -1;               // in a child: every entry is also written here
    std::map<int, open_file> files;
    int next_fd = 100;
    bool may_write = true;           // permission for access mode 3
    bool raw_commands = false;       // a kernel built with FDRAWCMD
    bool disk_in = true;
    bool change_line = false;        // the drive's disk change line
    bool format_known = true;        // the driver can detect the disk's format at open
    bool detected = false;           // ... and has done so
    unsigned detected_format = 0;    // the format the driver detected: the disk's, unless it changed unseen
    int keep_data = 0;               // the driver's: 0 when it detects formats, else one was set by hand
    unsigned disk_format = 7;        // the format on the disk (the driver's numbers: 4 720 KB, 7 1.44 MB)
    unsigned swapped_for = 0;        // a disk of this format put in for the other; the driver sees it at its next look
    bool change_seen = false;        // the driver's FD_DISK_CHANGED: kept until a node is opened for reading
    bool block_read = false;         // the driver has read a block of this disk (else it marks no change)
    std::string held_elsewhere;      // a node of the drive another program holds open
    std::deque<int> open_errors;     // errno for the next opens of a read descriptor; 0 opens
    std::deque<int> read_errors;     // errno for the next preads; 0 reads
    off_t disk_sectors = -1;         // where the floppy ends: reads beyond come up short; -1 never
    std::deque<unsigned> badness;    // the driver's highest error count for the next reads
    unsigned current_badness = 0;
    int flush_errno = 0;
    int poll_errno = 0;              // FDPOLLDRVSTAT fails with it (the driver's lock interrupted)
    bool flushed = false;            // the track buffer is empty: the next read reaches the disk
    int disk_reads = 0;              // preads that reached the disk
    int buffer_reads = 0;            // preads answered from the track buffer
    floppy_max_errors max_errors{3, 1, 2, 0, 2};
    std::deque<raw_answer> raw;      // success when empty
    std::vector<floppy_raw_cmd> raw_cmds;
    int resets = 0;
    std::deque<scsi_answer> scsi;    // ENOTTY when empty, unless the drive has bad blocks
    // With no answer queued, a drive with bad blocks answers from its medium:
    // a READ that covers one fails at the first it covers, named as `named`
    // says; any other reads.
    std::set<std::uint64_t> bad_blocks;
    named_by named = named_by::fixed_format;
    std::vector<std::vector<std::uint8_t>> cdbs;
    std::vector<std::string> scsi_paths; // the node each SG_IO went to
    int logical_sector = 512;
    std::uint64_t disk_bytes = 1ull << 30; // the USB disk's capacity
    std::set<std::string> refused;   // nodes whose opens this user may not make
    // What sysfs says of /dev/sdb4: the fourth partition of /dev/sdb, from
    // its 512-byte sector 2048, 1000 long.
    bool sysfs_mounted = true; // /sys/dev/block has the disk's and the partition's folders
    std::map<std::string, std::string> sysfs = {
        {"/sys/dev/block/8:20/start", "2048\n"},
        {"/sys/dev/block/8:20/size", "1000\n"},
        {"/sys/dev/block/8:20/../uevent", "MAJOR=8\nMINOR=16\nDEVNAME=sdb\nDEVTYPE=disk\n"}};
};

fake_devices *fake = nullptr;

void note(const std::string &entry)
{
    fake->log.push_back(entry);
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
    note(std::string("open ") + path + (access == 3 ? " ioctl-only" : ""));
    EXPECT_NE(access, O_WRONLY);
    EXPECT_NE(access, O_RDWR);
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
        for (auto &[fd, file] : fake->files)
            busy = busy || (is_floppy_node(file.node) && drive_of(file.node) == drive_of(node) && file.node != node);
        if (busy) {
            errno = EBUSY;
            return -1;
        }
    }
    if (access == O_RDONLY) {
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
            fake->change_seen = false;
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
    auto sysfs = fake->sysfs.find(fake->files.at(fd).path);
    if (sysfs != fake->sysfs.end()) {
        std::size_t n = std::min(length, sysfs->second.size());
        std::memcpy(into, sysfs->second.data(), n);
        return static_cast<ssize_t>(n);
    }
    note("pread " + std::to_string(offset / 512) + " " + std::to_string(length / 512));
    EXPECT_EQ(fake->files.at(fd).access, O_RDONLY);
    fake->current_badness = 0;
    if (!fake->badness.empty()) {
        fake->current_badness = fake->badness.front();
        fake->badness.pop_front();
    }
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
        if (sectors >= 0)
            length = std::min(length, static_cast<std::size_t>(std::max<off_t>(sectors * 512 - offset, 0)));
        if (fake->flushed)
            ++fake->disk_reads;
        else
            ++fake->buffer_reads;
        fake->flushed = false;
    }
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
        if ((request == FDPOLLDRVSTAT && (!fake->disk_in || fake->change_line)) || fake->change_seen)
            state.flags |= FD_DISK_CHANGED;
        *static_cast<floppy_drive_struct *>(argument) = state;
        return 0;
    }
    case FDGETPRM: {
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
        fake->raw_cmds.push_back(*cmd);
        raw_answer answer;
        floppy_struct disk = driver_format(fake->disk_format);
        if (cmd->rate != (disk.rate & 0x43))
            answer = {0x40, 0x01, 0x00}; // no address mark at that data rate
        else if (cmd->cmd[6] > disk.sect || cmd->cmd[2] >= disk.track)
            answer = {0x40, 0x04, 0x00, 0, 0, false}; // no such sector on the disk
        if (!fake->raw.empty()) {
            answer = fake->raw.front();
            fake->raw.pop_front();
        }
        if (!fake->disk_in) {
            answer = {0x40, 0, 0, FD_RAW_DISK_CHANGE, 0, false};
        }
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
        if (answer.st0 & 0xC0)
            cmd->flags |= FD_RAW_FAILURE;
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
    if (request == SG_IO) {
        auto *io = static_cast<sg_io_hdr_t *>(argument);
        if (minor(file.node) % 16 != 0) {
            errno = ENOTTY; // a partition's node, to a user without CAP_SYS_RAWIO
            return -1;
        }
        fake->cdbs.emplace_back(io->cmdp, io->cmdp + io->cmd_len);
        fake->scsi_paths.push_back(file.path);
        note("SG_IO");
        const std::uint8_t *cdb = io->cmdp;
        std::uint64_t block = std::uint64_t{cdb[2]} << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5];
        unsigned blocks = cdb[7] << 8 | cdb[8];
        scsi_answer answer{ENOTTY, {}, 0, 0, 0};
        if (!fake->scsi.empty()) {
            answer = fake->scsi.front();
            fake->scsi.pop_front();
        } else if (!fake->bad_blocks.empty()) {
            answer = {};
            auto bad = fake->bad_blocks.lower_bound(block);
            if (bad != fake->bad_blocks.end() && *bad < block + blocks)
                answer.sense = medium_error_at(*bad, fake->named);
        }
        EXPECT_EQ(io->dxfer_len, blocks * static_cast<unsigned>(fake->logical_sector));
        if (answer.sense.empty() && !answer.ioctl_errno && (block + blocks) * fake->logical_sector > fake->disk_bytes)
            answer.sense = {0x70, 0, 0x5, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x21, 0, 0, 0, 0, 0}; // past the end
        // Every 512 bytes read hold their sector's number on the disk.
        auto *bytes = static_cast<std::uint8_t *>(io->dxferp);
        for (unsigned k = 0; answer.sense.empty() && k < io->dxfer_len / 512; ++k) {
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
            bool descriptor = (answer.sense[0] & 0x7F) >= 0x72;
            if ((answer.sense[descriptor ? 1 : 2] & 0x0F) != 0x1)
                io->resid = static_cast<int>(io->dxfer_len); // nothing read, but for a recovered error
        }
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

const linux_layer::device_calls fake_calls = {fake_open, fake_close, fake_pread, fake_ioctl, fake_fstat, fake_stat};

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
    return {0x72, key, asc, 0, 0, 0, 0, 0};
}

std::size_t count(const std::vector<std::string> &log, const std::string &entry)
{
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), entry));
}

// The fake answers for this process from here on, with no floppy unit attached yet.
void answer_with(fake_devices &devices)
{
    fake = &devices;
    linux_layer::device = fake_calls;
    linux_layer::forget_floppies();
}

// Drives A:, B:, ... named on the command line as `paths`, with --retries `retries`.
linux_layer::launch_options naming(const std::vector<std::string> &paths, int retries = 0)
{
    linux_layer::launch_options options;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        options.paths[i] = paths[i];
        options.named[i] = true;
    }
    options.retries = retries;
    return options;
}

class real_drive : public testing::Test {
protected:
    void SetUp() override
    {
        fake = &devices_;
        linux_layer::device = fake_calls;
        buffer_ = obtain_buffer(512 * 100);
        use({"/dev/fd0", "/dev/sdb"});
    }
    // Drive A:, B:, ... are these paths, set up as the launcher does.
    std::string use(std::vector<std::string> paths, int retries = 0) { return set_up(naming(paths, retries)); }
    std::string set_up(const linux_layer::launch_options &options)
    {
        linux_layer::forget_floppies();
        std::string problem = linux_layer::set_up_floppy_drives(options);
        linux_layer::install_drives(options);
        devices_.log.clear();
        return problem;
    }
    void TearDown() override
    {
        release_buffer(buffer_);
        linux_layer::install_drives(linux_layer::launch_options{});
        linux_layer::forget_floppies();
        linux_layer::device = linux_layer::real_device_calls;
        fake = nullptr;
    }
    read_outcome pass(std::uint8_t drive, std::uint16_t first = 0, std::uint16_t count = 1)
    {
        last_ = linux_layer::read_pass(drive, count, first, buffer_);
        return last_.outcome;
    }
    // What the latest pass told of itself.
    int tries() const { return last_.tries; }
    long long device_us() const { return last_.device_us; }
    // The sector number the fake put in the buffer's sector `i`.
    unsigned number_in(std::size_t i) const
    {
        auto *bytes = static_cast<const unsigned char *>(buffer_) + i * 512;
        return bytes[0] | bytes[1] << 8;
    }

    linux_layer::pass_result last_;

    fake_devices devices_;
    void *buffer_ = nullptr;
};

// --- the floppy driver's own path ---------------------------------------

TEST_F(real_drive, every_floppy_pass_empties_the_track_buffer_and_reads_the_disk)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pass(0, 7, 2).failed);
    EXPECT_EQ(devices_.disk_reads, 3);
    EXPECT_EQ(devices_.buffer_reads, 0);
    EXPECT_EQ(count(devices_.log, "FDFLUSH"), 3u);
    EXPECT_EQ(count(devices_.log, "pread 7 2"), 3u);
    // Plain reads only: no SCSI command, no raw command on a kernel without them.
    EXPECT_TRUE(devices_.cdbs.empty());
    EXPECT_TRUE(devices_.raw_cmds.empty());
}

TEST_F(real_drive, a_flush_the_driver_refuses_fails_the_pass)
{
    devices_.flush_errno = EIO;
    read_outcome outcome = pass(0);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(devices_.disk_reads + devices_.buffer_reads, 0);
}

TEST_F(real_drive, a_floppy_drive_that_cannot_be_opened_for_ioctls_is_never_read_unflushed)
{
    devices_.may_write = false;
    EXPECT_NE(use({"/dev/fd0"}), "");
    EXPECT_TRUE(pass(0).failed);
    EXPECT_EQ(devices_.buffer_reads, 0);
}

TEST_F(real_drive, the_launcher_names_the_missing_permission)
{
    devices_.may_write = false;
    std::string problem = use({"/dev/fd0"});
    EXPECT_NE(problem.find("A: /dev/fd0: "), std::string::npos) << problem;
    EXPECT_NE(problem.find("read and write permission"), std::string::npos) << problem;
    EXPECT_NE(problem.find("floppy"), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
}

TEST_F(real_drive, a_built_in_node_without_permission_is_not_ready_unless_named_or_set_up_by_retries)
{
    devices_.may_write = false;
    struct row {
        bool named;
        int retries;
        bool refused;
    };
    for (row r : {row{false, 0, false}, row{true, 0, true}, row{false, 2, true}}) {
        linux_layer::launch_options options; // A: the built-in /dev/fd0, B: a USB drive
        options.paths[0] = "/dev/fd0";
        options.named[0] = r.named;
        options.paths[1] = "/dev/sdb";
        options.named[1] = r.retries == 0; // --retries refuses a named drive off the controller
        options.retries = r.retries;
        std::string refusal = set_up(options);
        EXPECT_EQ(!refusal.empty(), r.refused) << r.named << " " << r.retries << ": " << refusal;
        if (r.refused)
            continue;
        EXPECT_EQ(pass(0).code, dos::not_ready);
        EXPECT_EQ(pass(0).code, dos::not_ready);
        EXPECT_EQ(devices_.disk_reads + devices_.buffer_reads, 0);
        devices_.scsi = {{}};
        EXPECT_FALSE(pass(1).failed);
        // Said once, before the screen, and kept for the log.
        std::string note = linux_layer::unusable_drives_note();
        EXPECT_EQ(note.rfind("cf: A: /dev/fd0: ", 0), 0u) << note;
        EXPECT_NE(note.find("read and write permission"), std::string::npos) << note;
        EXPECT_NE(note.find("Drive not ready"), std::string::npos) << note;
        EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1) << note;
        EXPECT_NE(linux_layer::drives().drives[0].problem, "");
        EXPECT_EQ(linux_layer::drives().drives[1].problem, "");
    }
}

TEST_F(real_drive, tries_of_a_pass_come_from_the_drivers_error_count)
{
    struct row {
        unsigned badness;
        int read_error;
        int tries;
    };
    for (row r : {row{0, 0, 1}, row{2, 0, 3}, row{4, EIO, 4}}) {
        devices_.badness = {r.badness};
        devices_.read_errors = {r.read_error};
        pass(0);
        EXPECT_EQ(tries(), r.tries) << r.badness;
    }
}

TEST_F(real_drive, an_empty_drive_and_an_unknown_format_are_told_apart)
{
    devices_.disk_in = false;
    EXPECT_EQ(pass(0).code, dos::not_ready);
    devices_.disk_in = true;
    devices_.format_known = false;
    EXPECT_EQ(pass(0).code, dos::unknown_media);
    devices_.format_known = true;
    EXPECT_FALSE(pass(0).failed);
}

TEST_F(real_drive, a_disk_taken_out_during_the_read_is_not_ready_not_a_read_fault)
{
    EXPECT_FALSE(pass(0).failed);
    devices_.read_errors = {EIO};
    devices_.disk_in = false;
    EXPECT_EQ(pass(0).code, dos::not_ready);
    devices_.disk_in = true;
    EXPECT_FALSE(pass(0).failed);
    devices_.read_errors = {EIO}; // a medium error with the disk in place
    EXPECT_EQ(pass(0).code, dos::read_fault);
    devices_.read_errors = {EIO}; // ... and the look at the change line fails: still the read's failure
    devices_.poll_errno = EINTR;
    EXPECT_EQ(pass(0).code, dos::read_fault);
}

TEST_F(real_drive, a_run_past_the_end_of_the_disk_is_sector_not_found_and_keeps_the_drive_open)
{
    devices_.disk_sectors = 2880;
    EXPECT_EQ(pass(0, 2879, 2).code, 8); // half of it there: Sector not found
    EXPECT_EQ(pass(0, 2880, 1).code, 8); // none of it
    EXPECT_FALSE(pass(0, 2878, 2).failed);
    EXPECT_EQ(count(devices_.log, "open /dev/fd0"), 1u) << "the end of the disk is no change of disk";
}

TEST_F(real_drive, a_disk_whose_format_the_driver_lost_under_the_open_node_is_not_ready_not_past_its_end)
{
    EXPECT_FALSE(pass(0, 9, 1).failed);
    // The driver saw a change before it read a block of the new disk,
    // which was not yet in: the format forgotten, cf's descriptor still open.
    devices_.detected = false;
    devices_.disk_in = false;
    EXPECT_EQ(pass(0, 9, 1).code, dos::not_ready);
    EXPECT_EQ(pass(0, 9, 1).code, dos::not_ready); // opened again: the drive is empty
    devices_.disk_in = true;
    EXPECT_FALSE(pass(0, 9, 1).failed);
    EXPECT_FALSE(pass(0, 0, 8).failed) << "the first 8 sectors read with or without a format";
    EXPECT_EQ(count(devices_.log, "open /dev/fd0"), 3u);
}

TEST_F(real_drive, two_nodes_of_one_drive_share_it_without_being_refused)
{
    // A: the auto-detecting node, B: the 720 KB node of the same drive.
    use({"/dev/fd0", "/dev/fd0u720"}, 2);
    EXPECT_FALSE(pass(1).failed);
    EXPECT_FALSE(pass(0).failed);
    EXPECT_FALSE(pass(1).failed);
    EXPECT_EQ(devices_.disk_reads, 3);
    EXPECT_EQ(count(devices_.log, "FDSETMAXERRS 1 1"), 0u) << "set once, before the passes";
}

// --- --retries ----------------------------------------------------------

TEST_F(real_drive, retries_are_the_tries_the_driver_makes)
{
    struct row {
        int retries;
        std::string set;
    };
    for (row r : {row{1, "FDSETMAXERRS 0 0"}, row{2, "FDSETMAXERRS 1 1"}, row{5, "FDSETMAXERRS 4 1"}}) {
        linux_layer::forget_floppies();
        devices_.max_errors = {3, 1, 2, 0, 2};
        linux_layer::launch_options options;
        options.paths[0] = "/dev/fd0";
        options.named[0] = true;
        options.retries = r.retries;
        devices_.log.clear();
        EXPECT_EQ(linux_layer::set_up_floppy_drives(options), "");
        EXPECT_EQ(count(devices_.log, r.set), 1u) << r.retries;
        linux_layer::restore_retries();
    }
}

TEST_F(real_drive, retries_are_refused_for_drives_off_the_floppy_controller)
{
    EXPECT_NE(use({"/dev/sdb"}, 2), "");
    EXPECT_NE(use({"/dev/fd0", "/dev/sdb"}, 2).find("B: /dev/sdb"), std::string::npos);
    EXPECT_EQ(use({"/dev/fd0", "/dev/sdb"}, 0), "");
}

// Runs `ending` in a child after --retries 1 took effect on `paths`, and
// returns the driver calls the child made.
std::string retries_through(std::vector<std::string> paths, void (*ending)())
{
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        fake_devices devices;
        devices.log_pipe = pipe_fds[1];
        answer_with(devices);
        linux_layer::launch_options options; // built in, not named: --retries sets them up
        for (std::size_t i = 0; i < paths.size(); ++i)
            options.paths[i] = paths[i];
        options.retries = 1;
        if (!linux_layer::set_up_floppy_drives(options).empty())
            _exit(8);
        ending();
        _exit(7);
    }
    close(pipe_fds[1]);
    std::string log;
    char bytes[512];
    ssize_t n;
    while ((n = read(pipe_fds[0], bytes, sizeof bytes)) > 0)
        log.append(bytes, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    waitpid(child, nullptr, 0);
    return log;
}

struct exit_case {
    const char *name;
    void (*ending)();
};

class retries : public testing::TestWithParam<exit_case> {};

TEST_P(retries, are_put_back_once_per_drive_on_every_way_out)
{
    // A: and B: name the same drive: its setting is saved once and put back once.
    std::string log = retries_through({"/dev/fd0", "/dev/fd0", "sim:"}, GetParam().ending);
    EXPECT_EQ(log, "open /dev/fd0 ioctl-only\nFDGETMAXERRS\nFDSETMAXERRS 0 0\nFDSETMAXERRS 3 1\n");
}

INSTANTIATE_TEST_SUITE_P(
    cases, retries,
    testing::Values(exit_case{"quit", [] { std::exit(0); }}, exit_case{"failed_check", [] { end_abnormally(); }},
                    exit_case{"sigterm", [] { raise(SIGTERM); }}, exit_case{"sigint", [] { raise(SIGINT); }},
                    exit_case{"sighup", [] { raise(SIGHUP); }}, exit_case{"sigquit", [] {
                                  struct rlimit none{0, 0}; // no core file from the test
                                  setrlimit(RLIMIT_CORE, &none);
                                  raise(SIGQUIT);
                              }}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(retries_option, without_it_the_driver_is_left_alone)
{
    fake_devices devices;
    answer_with(devices);
    EXPECT_EQ(linux_layer::set_up_floppy_drives(naming({"/dev/fd0"})), "");
    EXPECT_EQ(count(devices.log, "FDGETMAXERRS"), 0u);
    linux_layer::forget_floppies();
    linux_layer::device = linux_layer::real_device_calls;
    fake = nullptr;
}

TEST(retries_option, takes_1_to_100)
{
    for (const char *bad : {"0", "101", "x", "-1", ""}) {
        const char *argv[] = {"cf", "--retries", bad};
        EXPECT_NE(linux_layer::parse_options(3, const_cast<char **>(argv)).error, "") << bad;
    }
    const char *argv[] = {"cf", "--retries", "1"};
    EXPECT_EQ(linux_layer::parse_options(3, const_cast<char **>(argv)).retries, 1);
}

// --- the controller's raw commands ---------------------------------------

class raw_drive : public real_drive {
protected:
    void SetUp() override
    {
        real_drive::SetUp();
        devices_.raw_commands = true;
        use({"/dev/fd0", "/dev/sdb"});
    }
};

TEST_F(raw_drive, reads_exactly_the_run_one_command_per_track)
{
    // 1.44 MB: sectors 30-39 are C0 H1 S13-18 and C1 H0 S1-4.
    EXPECT_FALSE(pass(0, 30, 10).failed);
    ASSERT_EQ(devices_.raw_cmds.size(), 2u);
    const floppy_raw_cmd &a = devices_.raw_cmds[0], &b = devices_.raw_cmds[1];
    std::vector<int> first(a.cmd, a.cmd + a.cmd_count), second(b.cmd, b.cmd + b.cmd_count);
    EXPECT_EQ(first, (std::vector<int>{FD_READ & 0x7F, 4, 0, 1, 13, 2, 18, 0x1B, 0xFF}));
    EXPECT_EQ(second, (std::vector<int>{FD_READ & 0x7F, 0, 1, 0, 1, 2, 4, 0x1B, 0xFF}));
    EXPECT_EQ(a.length, 6 * 512); // the run's bytes on that track
    EXPECT_EQ(b.length, 4 * 512);
    EXPECT_TRUE(a.flags & FD_RAW_READ);
    EXPECT_TRUE(a.flags & FD_RAW_SOFTFAILURE);
    EXPECT_EQ(a.track, 0);
    EXPECT_EQ(b.track, 1);
    EXPECT_EQ(static_cast<char *>(b.data) - static_cast<char *>(a.data), 6 * 512);
    // Nothing through the driver's own path, no flush needed.
    EXPECT_EQ(devices_.disk_reads + devices_.buffer_reads, 0);
    EXPECT_EQ(tries(), 1);
}

struct status_case {
    raw_answer answer;
    std::uint16_t code; // controller status in the high byte, DOS code in the low
};

class raw_status : public raw_drive, public testing::WithParamInterface<status_case> {};

TEST_P(raw_status, names_the_failure_as_dos_does)
{
    devices_.raw = {GetParam().answer, GetParam().answer, GetParam().answer, GetParam().answer};
    read_outcome outcome = pass(0);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.code, GetParam().code) << std::hex << outcome.code;
}

INSTANTIATE_TEST_SUITE_P(
    cases, raw_status,
    testing::Values(status_case{{0x40, 0x01, 0x01}, 0x0200 | dos::general_failure},  // missing address mark
                    status_case{{0x40, 0x20, 0x20}, 0x1000 | dos::data_error},       // CRC
                    status_case{{0x40, 0x10, 0x00}, 0x0800 | dos::data_error},       // overrun
                    status_case{{0x40, 0x04, 0x00}, 0x0400 | dos::sector_not_found}, // no data
                    status_case{{0x40, 0x80, 0x00, 0, 0, false}, 0x0400 | dos::sector_not_found}, // end of cylinder short of the run
                    status_case{{0x40, 0x02, 0x00}, 0x0300 | dos::write_protect},    // not writable
                    status_case{{0x80, 0x00, 0x00}, 0x2000 | dos::general_failure},  // invalid command: the controller failed
                    status_case{{0x40, 0, 0, FD_RAW_HARDFAILURE}, 0x8000 | dos::not_ready}, // timed out
                    status_case{{0x40, 0, 0, FD_RAW_DISK_CHANGE}, 0x8000 | dos::not_ready}, // change line on: no disk
                    status_case{{0x40, 0, 0, 0, EIO}, 0x8000 | dos::not_ready}));           // nothing answered

TEST_F(raw_drive, tries_a_failing_read_four_times_or_as_often_as_asked)
{
    raw_answer bad{0x40, 0x20, 0x20};
    for (int retries : {0, 1, 3}) {
        use({"/dev/fd0"}, retries);
        devices_.raw_cmds.clear();
        devices_.raw = std::deque<raw_answer>(8, bad);
        EXPECT_EQ(pass(0).code & 0xFF, dos::data_error);
        std::size_t expected = retries ? static_cast<std::size_t>(retries) : 4;
        EXPECT_EQ(devices_.raw_cmds.size(), expected) << retries;
        EXPECT_EQ(tries(), static_cast<int>(expected));
        // The driver's own setting is not the raw path's business.
        EXPECT_EQ(count(devices_.log, "FDSETMAXERRS 0 0"), 0u);
    }
    devices_.raw = {bad, {}};
    EXPECT_FALSE(pass(0).failed);
    EXPECT_EQ(tries(), 2); // read at the second try: a soft error
}

// The reply's C/H/R names the sector the controller stopped at, for free;
// without it the DMA residue counts the sectors read; a run past the end of
// the disk names the first sector it does not have.
TEST_F(raw_drive, a_failed_pass_names_its_first_failing_sector)
{
    // 1.44 MB: sectors 30-39 are C0 H1 S13-18 and C1 H0 S1-4.
    raw_answer crc_at_s3{0x40, 0x20, 0x20, 0, 0, false, 3};
    devices_.raw = {{}, crc_at_s3, crc_at_s3, crc_at_s3, crc_at_s3};
    EXPECT_EQ(pass(0, 30, 10).code & 0xFF, dos::data_error);
    EXPECT_EQ(last_.first_failed_sector, 38);
    raw_answer crc_without_reply{0x40, 0x20, 0x20, 0, 0, false};
    devices_.raw = {crc_without_reply, crc_without_reply, crc_without_reply, crc_without_reply};
    pass(0, 30, 10);
    EXPECT_EQ(last_.first_failed_sector, 30); // the residue: nothing of the track came in
    devices_.raw = {};
    EXPECT_EQ(pass(0, 2875, 10).code & 0xFF, dos::sector_not_found);
    EXPECT_EQ(last_.first_failed_sector, 2880);
    devices_.raw = {{0x40, 0, 0, FD_RAW_HARDFAILURE, 0, false, 1}};
    EXPECT_EQ(pass(0, 0, 1).code & 0xFF, dos::not_ready);
    EXPECT_EQ(last_.first_failed_sector, -1); // nothing answered: no sector failed
}

TEST_F(raw_drive, a_drive_that_does_not_answer_is_tried_once_and_the_controller_reset)
{
    devices_.raw = {{0x40, 0, 0, 0, EIO}};
    EXPECT_EQ(pass(0).code, 0x8000 | dos::not_ready);
    EXPECT_EQ(devices_.raw_cmds.size(), 1u);
    EXPECT_EQ(devices_.resets, 1);
    EXPECT_FALSE(pass(0).failed);
}

TEST_F(raw_drive, an_empty_drive_is_not_ready_until_a_disk_is_in)
{
    devices_.disk_in = false;
    use({"/dev/fd0"});
    EXPECT_EQ(pass(0).code & 0xFF, dos::not_ready);
    devices_.disk_in = true;
    EXPECT_FALSE(pass(0).failed);
    devices_.format_known = false;
    devices_.detected = false;
    use({"/dev/fd0"});
    EXPECT_EQ(pass(0).code, dos::unknown_media);
}

TEST_F(raw_drive, a_fixed_format_node_gives_the_geometry_and_the_auto_node_the_commands)
{
    devices_.disk_format = 4;
    use({"/dev/fd0u720"});
    EXPECT_FALSE(pass(0, 9, 3).failed);
    ASSERT_EQ(devices_.raw_cmds.size(), 1u);
    const floppy_raw_cmd &c = devices_.raw_cmds[0];
    // 720 KB: sector 9 is C0 H1 S1, at 250 kbit/s.
    EXPECT_EQ((std::vector<int>(c.cmd + 1, c.cmd + 7)), (std::vector<int>{4, 0, 1, 1, 2, 3}));
    EXPECT_EQ(c.rate, 0x02);
    // The fixed node was closed before the auto node was opened (else: EBUSY).
    EXPECT_EQ(devices_.files.size(), 1u);
}

TEST_F(raw_drive, a_kernel_without_raw_commands_reads_the_drivers_way)
{
    devices_.raw_commands = false;
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0).failed);
    EXPECT_EQ(devices_.disk_reads, 1);
}

// --- a disk changed for one of another format, on both paths ------------

struct swap_case {
    const char *name;
    bool raw;
    unsigned from, to; // the driver's format numbers
    // The driver sees the change at its next look; else the change line was
    // cleared before it looked (a step of the head with the new disk in) and
    // it keeps the old format as if nothing happened.
    bool seen = true;
    std::uint16_t first = 9; // the run: three sectors from here
};

class disk_swap : public real_drive, public testing::WithParamInterface<swap_case> {};

TEST_P(disk_swap, shows_once_as_not_ready_and_then_reads_in_the_new_format)
{
    const swap_case &c = GetParam();
    devices_.raw_commands = c.raw;
    devices_.disk_format = c.from;
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0, c.first, 3).failed);
    EXPECT_FALSE(pass(0, c.first, 3).failed);
    // Swapped with no pass between that found the drive empty.
    if (c.seen)
        devices_.swapped_for = c.to;
    else
        devices_.disk_format = c.to;
    unsigned sectors = driver_format(c.to).size;
    devices_.disk_sectors = sectors;
    EXPECT_EQ(pass(0, c.first, 3).code & 0xFF, dos::not_ready);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pass(0, c.first, 3).failed) << i;
    // The new disk's own end.
    EXPECT_FALSE(pass(0, static_cast<std::uint16_t>(sectors - 2), 2).failed);
    EXPECT_EQ(pass(0, static_cast<std::uint16_t>(sectors), 1).code & 0xFF, dos::sector_not_found);
    if (c.raw) {
        ASSERT_FALSE(devices_.raw_cmds.empty());
        EXPECT_EQ(devices_.raw_cmds.back().rate, driver_format(c.to).rate & 0x43);
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, disk_swap,
    testing::Values(swap_case{"raw_1440_for_720", true, 7, 4}, swap_case{"raw_720_for_1440", true, 4, 7},
                    // The same data rate: the old format reads the new disk, at the wrong sectors.
                    swap_case{"raw_1440_for_1200", true, 7, 2},
                    // Unseen: the old format's data rate finds no address mark on the new disk.
                    swap_case{"raw_1440_for_720_unseen", true, 7, 4, false},
                    swap_case{"raw_720_for_1440_unseen", true, 4, 7, false},
                    // Unseen at the same data rate: the new disk's track lacks the sectors asked for.
                    swap_case{"raw_1440_for_1200_unseen", true, 7, 2, false, 15},
                    swap_case{"driver_1440_for_720", false, 7, 4}, swap_case{"driver_720_for_1440", false, 4, 7}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(raw_drive, a_track_without_address_marks_on_the_same_disk_fails_in_the_format_it_has)
{
    devices_.disk_format = 4;
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0, 9, 3).failed);
    // No address mark on the track in any try: the driver detects the format
    // again, finds the same, and the pass fails as the track does.
    devices_.raw.assign(4, raw_answer{0x40, 0x01, 0x00}); // cf's tries, as MS-DOS's
    EXPECT_EQ(pass(0, 9, 3).code, 0x0200 | dos::general_failure);
    EXPECT_TRUE(devices_.raw.empty());
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 1u);
    devices_.raw_cmds.clear();
    EXPECT_FALSE(pass(0, 9, 3).failed);
    ASSERT_EQ(devices_.raw_cmds.size(), 1u);
    EXPECT_EQ(devices_.raw_cmds[0].rate, 0x02); // still 720 KB's
}

TEST_F(raw_drive, a_worn_track_has_the_format_looked_at_once_a_row_of_failures_and_never_mid_run)
{
    devices_.disk_format = 4;
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0, 9, 3).failed);
    // A row of failing passes looks at the format once, in the first.
    for (int i = 0; i < 3; ++i) {
        devices_.raw.assign(4, raw_answer{0x40, 0x01, 0x00});
        EXPECT_EQ(pass(0, 9, 3).code, 0x0200 | dos::general_failure) << i;
    }
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 1u);
    // After a pass that read, the next row looks once more.
    EXPECT_FALSE(pass(0, 9, 3).failed);
    devices_.raw.assign(4, raw_answer{0x40, 0x01, 0x00});
    EXPECT_EQ(pass(0, 9, 3).code, 0x0200 | dos::general_failure);
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 2u);
    EXPECT_FALSE(pass(0, 9, 3).failed);
    // A sector missing after others of the pass read proves the format: no look.
    raw_answer mid_track{0x40, 0x01, 0x00};
    mid_track.stopped_at = 2; // sector 1 of the track asked (R 1) read, R 2 did not
    devices_.raw.assign(4, mid_track);
    EXPECT_EQ(pass(0, 0, 3).code, 0x0200 | dos::general_failure);
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 2u);
    // A failure on the run's second track, after its first read, likewise.
    devices_.raw = {raw_answer{}};
    devices_.raw.insert(devices_.raw.end(), 4, raw_answer{0x40, 0x01, 0x00});
    EXPECT_EQ(pass(0, 8, 3).code, 0x0200 | dos::general_failure);
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 2u);
}

TEST_F(raw_drive, a_sector_0_the_look_cannot_read_leaves_the_run_in_its_format)
{
    devices_.disk_format = 4;
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0, 9, 3).failed);
    devices_.format_known = false; // the driver can no longer detect it from sector 0
    devices_.raw.assign(4, raw_answer{0x40, 0x01, 0x00});
    EXPECT_EQ(pass(0, 9, 3).code, 0x0200 | dos::general_failure);
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 1u);
    // The next passes read the run in the format they had, as before the look.
    devices_.raw_cmds.clear();
    EXPECT_FALSE(pass(0, 9, 3).failed);
    ASSERT_EQ(devices_.raw_cmds.size(), 1u);
    EXPECT_EQ(devices_.raw_cmds[0].rate, 0x02);
}

TEST_F(raw_drive, a_format_set_by_hand_is_kept_when_a_track_shows_no_address_mark)
{
    devices_.disk_format = 4;
    devices_.keep_data = -1; // FDDEFPRM: the driver keeps it across changes
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0, 9, 3).failed);
    devices_.disk_format = 7;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(pass(0, 9, 3).code, 0x0200 | dos::general_failure) << i;
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 0u);
}

// --- each letter in its node's format ------------------------------------

struct letter_format_case {
    const char *name;
    bool raw;
};

class letter_format : public real_drive, public testing::WithParamInterface<letter_format_case> {};

TEST_P(letter_format, places_every_letter_in_the_format_of_its_node)
{
    devices_.raw_commands = GetParam().raw;
    devices_.disk_format = 4; // a 720 KB disk
    // A: detects it, B: is the 720 KB node, C: the 1.44 MB node.
    use({"/dev/fd0", "/dev/fd0u720", "/dev/fd0u1440"});
    struct row {
        std::uint8_t letter;
        std::uint32_t sectors; // a track
    };
    for (row r : {row{1, 9}, row{2, 18}, row{0, 9}, row{2, 18}, row{1, 9}}) {
        pass(r.letter); // whatever C: reads: its format stays its node's
        // The reports ask right after a pass of the letter; a fixed node's format is known at any time.
        for (std::uint8_t letter : {r.letter, std::uint8_t{1}, std::uint8_t{2}}) {
            linux_layer::geometry g = linux_layer::geometry_of(linux_layer::drives().drives[letter]);
            std::uint32_t expected = letter == 2 ? 18 : 9;
            EXPECT_EQ(g.cylinders, 80u) << int(letter) << " after " << int(r.letter);
            EXPECT_EQ(g.sectors, expected) << int(letter) << " after " << int(r.letter);
        }
    }
    if (GetParam().raw) {
        devices_.raw_cmds.clear();
        EXPECT_FALSE(pass(1, 9, 1).failed);
        ASSERT_EQ(devices_.raw_cmds.size(), 1u);
        EXPECT_EQ(devices_.raw_cmds[0].rate, 0x02); // B: at 720 KB's data rate: C0 H1 S1
        EXPECT_EQ((std::vector<int>(devices_.raw_cmds[0].cmd + 2, devices_.raw_cmds[0].cmd + 5)),
                  (std::vector<int>{0, 1, 1}));
        EXPECT_EQ(pass(2, 9, 1).code, 0x020C); // C: at 1.44 MB's: no address mark
    }
}

INSTANTIATE_TEST_SUITE_P(modules, letter_format,
                         testing::Values(letter_format_case{"raw", true}, letter_format_case{"driver", false}),
                         [](const auto &row) { return std::string(row.param.name); });

// --- another program on another node of the drive -------------------------

TEST_F(real_drive, another_programs_node_makes_the_take_over_not_ready_until_it_lets_go)
{
    use({"/dev/fd0", "/dev/fd0u720"}, 2);
    EXPECT_FALSE(pass(0).failed);
    devices_.held_elsewhere = "/dev/fd0";
    EXPECT_EQ(pass(1).code, dos::not_ready);
    EXPECT_EQ(pass(1).code, dos::not_ready); // tried again
    EXPECT_FALSE(pass(0).failed);            // its own node is still within reach
    devices_.held_elsewhere.clear();
    EXPECT_FALSE(pass(1).failed);
    EXPECT_FALSE(pass(0).failed);
    linux_layer::restore_retries();
    EXPECT_EQ(count(devices_.log, "FDSETMAXERRS 3 1"), 1u);
    EXPECT_FALSE(linux_layer::retries_not_restored());
}

TEST_F(real_drive, a_drive_another_program_held_at_the_start_is_not_ready_until_it_lets_go)
{
    devices_.held_elsewhere = "/dev/fd0u720";
    linux_layer::launch_options options; // the built-in A:, never named
    options.paths[0] = "/dev/fd0";
    EXPECT_EQ(set_up(options), "");
    EXPECT_EQ(pass(0).code, dos::not_ready);
    EXPECT_EQ(pass(0).code, dos::not_ready);
    devices_.held_elsewhere.clear();
    EXPECT_FALSE(pass(0).failed);
    EXPECT_FALSE(pass(0).failed);
    EXPECT_EQ(devices_.buffer_reads, 0); // every read after a flush of the track buffer
    EXPECT_EQ(devices_.disk_reads, 2);
}

TEST_F(real_drive, the_restore_reaches_a_drive_left_without_a_descriptor_through_any_of_its_nodes)
{
    for (bool still_held : {false, true}) {
        use({"/dev/fd0", "/dev/fd0u720"}, 2);
        EXPECT_FALSE(pass(0).failed);
        // A third node held in the moment of the take-over: neither opens.
        devices_.held_elsewhere = "/dev/fd0u1440";
        EXPECT_EQ(pass(1).code, dos::not_ready);
        EXPECT_EQ(pass(0).code, dos::not_ready);
        if (!still_held)
            devices_.held_elsewhere.clear();
        linux_layer::restore_retries();
        EXPECT_EQ(count(devices_.log, "FDSETMAXERRS 3 1"), still_held ? 0u : 1u);
        std::optional<linux_layer::unrestored_retries> unrestored = linux_layer::retries_not_restored();
        EXPECT_EQ(unrestored.has_value(), still_held);
        if (still_held && unrestored) {
            EXPECT_STREQ(unrestored->node, "/dev/fd0");
            EXPECT_EQ(unrestored->error, EBUSY);
        }
        devices_.held_elsewhere.clear();
    }
}

TEST(retries_restore, a_setting_that_could_not_go_back_is_said_on_standard_error)
{
    EXPECT_EXIT(
        {
            fake_devices devices;
            answer_with(devices);
            linux_layer::launch_options options = naming({"/dev/fd0", "/dev/fd0u720"}, 2);
            if (!linux_layer::set_up_floppy_drives(options).empty())
                std::exit(8);
            linux_layer::install_drives(options);
            void *buffer = obtain_buffer(512);
            linux_layer::read_pass(0, 1, 0, buffer);
            devices.held_elsewhere = "/dev/fd0u1440";
            linux_layer::read_pass(1, 1, 0, buffer);
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "^cf: /dev/fd0: the floppy driver's retry setting could not be put back \\(Device or resource busy\\): "
        "the drive keeps this run's until it is set again\n$");
}

// --- SCSI ----------------------------------------------------------------

class usb_drive : public real_drive {
protected:
    void SetUp() override
    {
        real_drive::SetUp();
        use({"/dev/sdb", "/dev/sdb4"});
    }
};

TEST_F(usb_drive, without_medium_is_not_ready)
{
    devices_.open_errors = {ENOMEDIUM};
    EXPECT_EQ(pass(0).code, dos::not_ready);
}

TEST_F(usb_drive, reads_the_run_with_read_10_from_the_medium)
{
    devices_.scsi = {{}};
    EXPECT_FALSE(pass(0, 0x0102, 100).failed);
    ASSERT_EQ(devices_.cdbs.size(), 1u);
    std::vector<std::uint8_t> expected = {0x28, 0x08, 0, 0, 0x01, 0x02, 0, 0, 100, 0};
    EXPECT_EQ(devices_.cdbs[0], expected);
    EXPECT_EQ(device_us(), 7000);
}

TEST_F(usb_drive, a_drive_that_refuses_fua_is_asked_without_it_from_then_on)
{
    devices_.scsi = {{0, fixed_sense(0x5, 0x24)}, {}, {}};
    EXPECT_FALSE(pass(0).failed);
    EXPECT_FALSE(pass(0).failed);
    ASSERT_EQ(devices_.cdbs.size(), 3u);
    EXPECT_EQ(devices_.cdbs[0][1], 0x08);
    EXPECT_EQ(devices_.cdbs[1][1], 0x00);
    EXPECT_EQ(devices_.cdbs[2][1], 0x00);
}

TEST_F(usb_drive, a_partition_is_read_through_its_whole_disk_at_its_own_sectors)
{
    devices_.scsi = {{}};
    EXPECT_FALSE(pass(1, 5, 2).failed);
    ASSERT_EQ(devices_.cdbs.size(), 1u);
    std::vector<std::uint8_t> expected = {0x28, 0x08, 0, 0, 0x08, 0x05, 0, 0, 2, 0}; // 2048 + 5
    EXPECT_EQ(devices_.cdbs[0], expected);
    EXPECT_EQ(devices_.scsi_paths, std::vector<std::string>{"/dev/sdb"});
    EXPECT_EQ(count(devices_.log, "open /dev/sdb"), 1u); // read-only, as every open (the fake checks)
    EXPECT_EQ(number_in(0), 2053u);
}

TEST_F(usb_drive, a_run_past_the_partitions_end_is_sector_not_found_and_never_read)
{
    devices_.scsi = {{}, {}};
    EXPECT_EQ(pass(1, 999, 2).code, dos::sector_not_found);
    EXPECT_EQ(pass(1, 1000, 1).code, dos::sector_not_found);
    EXPECT_TRUE(devices_.cdbs.empty());
    EXPECT_FALSE(pass(1, 998, 2).failed);
    EXPECT_EQ(devices_.cdbs.size(), 1u);
}

TEST_F(usb_drive, a_partition_whose_whole_disk_cannot_be_opened_is_read_the_plain_way)
{
    devices_.refused = {"/dev/sdb"};
    use({"/dev/sdb4"});
    devices_.scsi = {{}};
    EXPECT_FALSE(pass(0, 5, 2).failed);
    EXPECT_TRUE(devices_.cdbs.empty());
    EXPECT_EQ(count(devices_.log, "pread 5 2"), 1u);
}

TEST_F(usb_drive, without_sysfs_neither_node_is_read_with_scsi_commands)
{
    // SG_IO on the partition's node would read the whole disk's first sectors.
    devices_.sysfs_mounted = false;
    devices_.sysfs.clear();
    use({"/dev/sdb", "/dev/sdb4"});
    devices_.scsi = {{}, {}};
    EXPECT_FALSE(pass(0, 5, 1).failed);
    EXPECT_FALSE(pass(1, 5, 1).failed);
    EXPECT_TRUE(devices_.cdbs.empty());
    EXPECT_EQ(count(devices_.log, "pread 5 1"), 2u);
}

TEST_F(usb_drive, refused_scsi_falls_back_to_the_plain_read_for_good)
{
    devices_.scsi = {{ENOTTY, {}}};
    EXPECT_FALSE(pass(0, 5, 1).failed);
    EXPECT_FALSE(pass(0, 5, 1).failed);
    std::vector<std::string> expected = {"open /dev/sdb", "SG_IO", "pread 5 1", "pread 5 1"};
    EXPECT_EQ(devices_.log, expected);
}

TEST_F(usb_drive, a_node_that_refused_scsi_is_not_asked_again_when_opened_again)
{
    devices_.scsi = {{ENOTTY, {}}, {ENOTTY, {}}};
    devices_.read_errors = {0, EIO}; // the Read fault closes the drive
    EXPECT_FALSE(pass(1, 5, 1).failed);
    EXPECT_EQ(pass(1, 5, 1).code, dos::read_fault);
    devices_.log.clear();
    EXPECT_FALSE(pass(1, 5, 1).failed);
    std::vector<std::string> expected = {"open /dev/sdb4", "pread 5 1"};
    EXPECT_EQ(devices_.log, expected);
}

TEST_F(usb_drive, a_device_of_4096_byte_blocks_is_read_in_its_blocks)
{
    devices_.logical_sector = 4096;
    devices_.disk_bytes = 300 * 4096;
    struct run {
        std::uint16_t first, count;
        std::vector<std::uint8_t> cdb;
    };
    // Inside a block, across a boundary, whole blocks, the last sector; a
    // partition from 512-byte sector 2048 (block 256).
    for (const run &r : {run{3, 1, {0x28, 0x08, 0, 0, 0, 0, 0, 0, 1, 0}}, run{7, 2, {0x28, 0x08, 0, 0, 0, 0, 0, 0, 2, 0}},
                         run{8, 8, {0x28, 0x08, 0, 0, 0, 1, 0, 0, 1, 0}},
                         run{2399, 1, {0x28, 0x08, 0, 0, 1, 0x2B, 0, 0, 1, 0}}}) {
        devices_.cdbs.clear();
        devices_.scsi = {{}};
        ASSERT_FALSE(pass(0, r.first, r.count).failed) << r.first;
        ASSERT_EQ(devices_.cdbs.size(), 1u);
        EXPECT_EQ(devices_.cdbs[0], r.cdb) << r.first;
        for (std::uint16_t i = 0; i < r.count; ++i)
            EXPECT_EQ(number_in(i), r.first + i) << r.first;
    }
    devices_.scsi = {{}};
    EXPECT_EQ(pass(0, 2400, 1).code, dos::sector_not_found); // the drive's own answer
    devices_.cdbs.clear();
    devices_.scsi = {{}};
    EXPECT_FALSE(pass(1, 7, 2).failed);
    EXPECT_EQ(devices_.cdbs.at(0), (std::vector<std::uint8_t>{0x28, 0x08, 0, 0, 1, 0, 0, 0, 2, 0}));
    EXPECT_EQ(number_in(0), 2055u);
    EXPECT_EQ(number_in(1), 2056u);
}

struct target_case {
    const char *name;
    int block;
    std::uint8_t letter; // A: the whole disk, B: its partition
};

struct same_sense_case {
    const char *name;
    scsi_answer answer;
    std::uint16_t code;
};

class one_sense_table : public usb_drive, public testing::WithParamInterface<target_case> {};

TEST_P(one_sense_table, names_every_failure_as_on_a_whole_disk_of_512_byte_sectors)
{
    devices_.logical_sector = GetParam().block;
    for (const same_sense_case &c :
         {same_sense_case{"medium error", {0, fixed_sense(0x3, 0x11)}, dos::data_error},
          same_sense_case{"aborted, I/O process terminated", {0, fixed_sense(0xB, 0x00)}, dos::general_failure},
          same_sense_case{"no medium", {0, fixed_sense(0x2, 0x3A)}, dos::not_ready},
          same_sense_case{"unplugged", {0, {}, 0x07, 0}, dos::not_ready}}) {
        use({"/dev/sdb", "/dev/sdb4"});
        devices_.scsi = {c.answer, {}};
        EXPECT_EQ(pass(GetParam().letter, 7, 2).code, c.code) << c.name;
        EXPECT_FALSE(pass(GetParam().letter, 7, 2).failed) << c.name;
        EXPECT_EQ(devices_.cdbs.size(), 2u) << c.name;
        devices_.cdbs.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(targets, one_sense_table,
                         testing::Values(target_case{"whole_disk", 512, 0}, target_case{"partition", 512, 1},
                                         target_case{"whole_disk_of_4096_byte_blocks", 4096, 0},
                                         target_case{"partition_of_4096_byte_blocks", 4096, 1}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(usb_drive, failure_of_the_ioctl_itself_goes_through_the_errno_table)
{
    devices_.scsi = {{ENODEV, {}}, {}};
    EXPECT_EQ(pass(0).code, dos::not_ready);
    EXPECT_FALSE(pass(0).failed); // reopened, and read
}

struct host_case {
    const char *name;
    std::uint16_t host, driver;
    std::uint16_t code;
};

class host_table : public usb_drive, public testing::WithParamInterface<host_case> {};

TEST_P(host_table, names_what_the_host_adapter_reports)
{
    devices_.scsi = {{0, {}, GetParam().host, GetParam().driver}, {}};
    EXPECT_EQ(pass(0).code, GetParam().code);
    EXPECT_FALSE(pass(0).failed);
    // The drive may be gone: it is opened again, unless the medium answered.
    bool reopened = GetParam().code == dos::not_ready;
    EXPECT_EQ(count(devices_.log, "open /dev/sdb"), reopened ? 2u : 1u);
}

// The kernel's whole list of host statuses (include/scsi/scsi_status.h):
// all but the medium's own answer mean the drive is gone or not answering.
INSTANTIATE_TEST_SUITE_P(
    kernel_list, host_table,
    testing::Values(host_case{"DID_NO_CONNECT", 0x01, 0, dos::not_ready},
                    host_case{"DID_BUS_BUSY", 0x02, 0, dos::not_ready},
                    host_case{"DID_TIME_OUT", 0x03, 0, dos::not_ready},
                    host_case{"DID_BAD_TARGET", 0x04, 0, dos::not_ready},
                    host_case{"DID_ABORT", 0x05, 0, dos::not_ready},
                    host_case{"DID_PARITY", 0x06, 0, dos::not_ready},
                    host_case{"DID_ERROR", 0x07, 0, dos::not_ready}, // what an unplugged USB drive gives first
                    host_case{"DID_RESET", 0x08, 0, dos::not_ready},
                    host_case{"DID_BAD_INTR", 0x09, 0, dos::not_ready},
                    host_case{"DID_PASSTHROUGH", 0x0A, 0, dos::not_ready},
                    host_case{"DID_SOFT_ERROR", 0x0B, 0, dos::not_ready},
                    host_case{"DID_IMM_RETRY", 0x0C, 0, dos::not_ready},
                    host_case{"DID_REQUEUE", 0x0D, 0, dos::not_ready},
                    host_case{"DID_TRANSPORT_DISRUPTED", 0x0E, 0, dos::not_ready},
                    host_case{"DID_TRANSPORT_FAILFAST", 0x0F, 0, dos::not_ready},
                    // 10h to 13h: retired in Linux 5.14, still given by older kernels.
                    host_case{"DID_TARGET_FAILURE", 0x10, 0, dos::not_ready},
                    host_case{"DID_NEXUS_FAILURE", 0x11, 0, dos::not_ready},
                    host_case{"DID_ALLOC_FAILURE", 0x12, 0, dos::not_ready},
                    host_case{"DID_MEDIUM_ERROR", 0x13, 0, dos::data_error},
                    host_case{"DID_TRANSPORT_MARGINAL", 0x14, 0, dos::not_ready},
                    host_case{"a_status_of_a_later_kernel", 0x15, 0, dos::not_ready},
                    host_case{"the_SCSI_layers_time_out", 0x00, 0x06, dos::not_ready}),
    [](const auto &row) { return std::string(row.param.name); });

struct sense_case {
    std::uint8_t key, asc;
    std::uint16_t code; // 0xFFFF: the pass succeeds
    bool reopen;
};

class sense_table : public usb_drive, public testing::WithParamInterface<sense_case> {};

TEST_P(sense_table, names_the_failure_from_fixed_and_descriptor_sense)
{
    for (auto sense : {fixed_sense(GetParam().key, GetParam().asc), descriptor_sense(GetParam().key, GetParam().asc)}) {
        use({"/dev/sdb"});
        devices_.scsi = {{0, sense}, {}};
        read_outcome outcome = pass(0);
        if (GetParam().code == 0xFFFF) {
            EXPECT_FALSE(outcome.failed);
        } else {
            EXPECT_TRUE(outcome.failed);
            EXPECT_EQ(outcome.code, GetParam().code) << std::hex << int(GetParam().asc);
        }
        EXPECT_FALSE(pass(0).failed);
        // A reopen shows as a second open before the next pass.
        EXPECT_EQ(count(devices_.log, "open /dev/sdb"), GetParam().reopen ? 2u : 1u) << std::hex << int(GetParam().asc);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, sense_table,
                         testing::Values(sense_case{0x2, 0x3A, dos::not_ready, true},  // medium not present
                                         sense_case{0x3, 0x02, dos::seek_error, false}, // no seek complete
                                         sense_case{0x3, 0x11, dos::data_error, false}, // unrecovered read error
                                         sense_case{0x3, 0x10, dos::data_error, false}, // ID CRC error
                                         sense_case{0x3, 0x12, dos::data_error, false}, // address mark, ID
                                         sense_case{0x3, 0x13, dos::data_error, false}, // address mark, data
                                         sense_case{0x3, 0x14, dos::sector_not_found, false}, // recorded entity not found
                                         sense_case{0x3, 0x30, dos::unknown_media, false}, // incompatible medium
                                         sense_case{0x6, 0x28, dos::not_ready, true},  // medium changed
                                         sense_case{0x6, 0x29, dos::not_ready, false}, // reset: this pass read nothing
                                         sense_case{0x1, 0x17, 0xFFFF, false}, // recovered: read
                                         sense_case{0x5, 0x21, dos::sector_not_found, false}, // past the end
                                         sense_case{0x2, 0x04, dos::not_ready, false}, // becoming ready
                                         sense_case{0x4, 0x44, dos::general_failure, false})); // hardware error

// --- the failing block the sense data names ------------------------------

class usb_medium : public usb_drive {
protected:
    // Drives A: /dev/sdb and B: its partition /dev/sdb4 (from the disk's
    // sector 2048), with --per-sector or without.
    void use_disk(int block, bool per_sector)
    {
        devices_.logical_sector = block;
        linux_layer::launch_options options = naming({"/dev/sdb", "/dev/sdb4"});
        options.per_sector = per_sector;
        set_up(options);
        devices_.cdbs.clear();
    }
    // Each READ(10) sent so far: its first block and its blocks.
    std::vector<std::pair<std::uint64_t, unsigned>> commands() const
    {
        std::vector<std::pair<std::uint64_t, unsigned>> sent;
        for (const auto &cdb : devices_.cdbs)
            sent.emplace_back(std::uint64_t{cdb[2]} << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5], cdb[7] << 8 | cdb[8]);
        return sent;
    }
};

struct information_case {
    std::string name;
    int block;           // the device's logical block in bytes
    std::uint8_t letter; // A: the whole disk, B: its partition
    std::uint16_t first, count;
    std::vector<std::uint8_t> sense;
    std::uint16_t code;
    std::int32_t first_failed; // -1: unknown
};

void PrintTo(const information_case &c, std::ostream *out) { *out << c.name; }

std::vector<information_case> information_cases()
{
    auto fixed = [](std::uint64_t block) { return medium_error_at(block, named_by::fixed_format); };
    auto descriptor = [](std::uint64_t block) { return medium_error_at(block, named_by::descriptor_format); };
    std::vector<std::uint8_t> after_another = descriptor_sense(0x3, 0x11); // sense-key specific first
    after_another[7] = 20;
    after_another.insert(after_another.end(), {0x02, 0x06, 0, 0, 0, 0, 0, 0, 0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 105});
    std::vector<std::uint8_t> fixed_not_valid = fixed(105), descriptor_not_valid = descriptor(105);
    fixed_not_valid[0] &= 0x7F;
    descriptor_not_valid[10] &= 0x7F;
    std::vector<std::uint8_t> cut_short = descriptor(105);
    cut_short.resize(16);
    std::vector<std::uint8_t> hardware = fixed(105);
    hardware[2] = 0x4;
    hardware[12] = 0x44;
    const std::uint16_t data = dos::data_error;
    // Sectors 100-109 of the whole disk are its blocks 100-109; sectors
    // 5-14 of the partition its blocks 2053-2062.  Of 4096-byte blocks,
    // sectors 10-29 lie in blocks 1-3, and of the partition in 257-259.
    return {
        {"fixed_format", 512, 0, 100, 10, fixed(105), data, 105},
        {"descriptor_format", 512, 0, 100, 10, descriptor(105), data, 105},
        {"descriptor_after_another_descriptor", 512, 0, 100, 10, after_another, data, 105},
        {"no_information", 512, 0, 100, 10, medium_error_at(105, named_by::nothing), data, -1},
        {"fixed_format_without_its_valid_bit", 512, 0, 100, 10, fixed_not_valid, data, -1},
        {"descriptor_without_its_valid_bit", 512, 0, 100, 10, descriptor_not_valid, data, -1},
        {"descriptor_cut_short", 512, 0, 100, 10, cut_short, data, -1},
        {"the_block_after_the_command", 512, 0, 100, 10, fixed(110), data, -1},
        {"a_block_before_the_command", 512, 0, 100, 10, descriptor(99), data, -1},
        {"a_block_past_32_bits", 512, 0, 100, 10, descriptor((1ull << 32) + 105), data, -1},
        {"not_a_medium_error", 512, 0, 100, 10, hardware, dos::general_failure, -1},
        {"partition", 512, 1, 5, 10, fixed(2055), data, 7},
        {"partition_named_from_its_own_start", 512, 1, 5, 10, fixed(7), data, -1},
        {"blocks_of_4096_bytes", 4096, 0, 10, 20, fixed(2), data, 16},
        {"blocks_of_4096_bytes_the_last", 4096, 0, 10, 20, descriptor(3), data, 24},
        {"a_block_that_begins_before_the_run", 4096, 0, 10, 20, fixed(1), data, 10},
        {"blocks_of_4096_bytes_after_the_command", 4096, 0, 10, 20, fixed(4), data, -1},
        {"partition_of_4096_byte_blocks", 4096, 1, 10, 20, descriptor(258), data, 16},
        {"partition_block_that_begins_before_the_run", 4096, 1, 10, 20, fixed(257), data, 10},
    };
}

class information_table : public usb_medium, public testing::WithParamInterface<information_case> {};

TEST_P(information_table, names_the_first_failed_sector_only_for_a_block_the_command_read)
{
    const information_case &c = GetParam();
    for (bool per_sector : {false, true}) {
        use_disk(c.block, per_sector);
        devices_.scsi = {{0, c.sense}};
        devices_.bad_blocks = {0xFFFFFFFF}; // the reads on, if any, read
        EXPECT_EQ(pass(c.letter, c.first, c.count).code, c.code) << per_sector;
        EXPECT_EQ(last_.first_failed_sector, c.first_failed) << per_sector;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, information_table, testing::ValuesIn(information_cases()),
                         [](const auto &row) { return row.param.name; });

struct scsi_walk_case {
    const char *name;
    int block;
    named_by named;
    std::uint8_t letter;
    std::uint16_t first, count;
    std::set<std::uint64_t> bad; // blocks of the disk
    std::int32_t first_failed; // of the pass without --per-sector: where the sense names it
    const char *verdicts; // '-' read, tries unknown; '4' Data error
    std::vector<std::pair<std::uint64_t, unsigned>> commands; // the whole run's and the reads on
};

void PrintTo(const scsi_walk_case &c, std::ostream *out) { *out << c.name; }

std::string marks(const linux_layer::sector_verdicts &each)
{
    std::string seen;
    for (std::uint16_t i = 0; i < each.count; ++i)
        seen += each.verdict[i] == linux_layer::sector_verdict::failed ? static_cast<char>('0' + each.code[i])
                : each.verdict[i] == linux_layer::sector_verdict::tries_unknown ? '-'
                                                                               : '?';
    return seen;
}

const scsi_walk_case scsi_walk_cases[] = {
    {"a_pass_that_reads_is_one_command", 512, named_by::fixed_format, 0, 0, 20, {500}, -1,
     "--------------------", {{0, 20}}},
    {"three_named_blocks_a_command_each", 512, named_by::fixed_format, 0, 0, 20, {3, 9, 15}, 3,
     "---4-----4-----4----", {{0, 20}, {4, 16}, {10, 10}, {16, 4}}},
    {"three_named_in_descriptor_format", 512, named_by::descriptor_format, 0, 0, 20, {3, 9, 15}, 3,
     "---4-----4-----4----", {{0, 20}, {4, 16}, {10, 10}, {16, 4}}},
    {"three_unnamed_a_block_a_command", 512, named_by::nothing, 0, 0, 20, {3, 9, 15}, -1,
     "---4-----4-----4----", {{0, 20}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1},
                             {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1},
                             {17, 1}, {18, 1}, {19, 1}}},
    {"a_named_block_of_4096_bytes_fails_whole", 4096, named_by::fixed_format, 0, 0, 20, {1}, 8,
     "--------44444444----", {{0, 3}, {2, 1}}},
    {"an_unnamed_block_of_4096_bytes", 4096, named_by::nothing, 0, 0, 20, {1}, -1,
     "--------44444444----", {{0, 3}, {0, 1}, {1, 1}, {2, 1}}},
    {"named_blocks_at_both_ends_of_the_run", 4096, named_by::descriptor_format, 0, 4, 20, {0, 2}, 4,
     "4444--------44444444", {{0, 3}, {1, 2}}},
    {"a_partition", 512, named_by::fixed_format, 1, 5, 20, {2060}, 12, "-------4------------",
     {{2053, 20}, {2061, 12}}},
    {"a_partition_of_4096_byte_blocks", 4096, named_by::fixed_format, 1, 10, 20, {258}, 16,
     "------44444444------", {{257, 3}, {259, 1}}},
    {"a_partition_of_4096_byte_blocks_unnamed", 4096, named_by::nothing, 1, 10, 20, {258}, -1,
     "------44444444------", {{257, 3}, {257, 1}, {258, 1}, {259, 1}}},
};

class scsi_walk : public usb_medium, public testing::WithParamInterface<scsi_walk_case> {};

TEST_P(scsi_walk, judges_each_sector_in_as_few_commands_as_the_sense_allows)
{
    const scsi_walk_case &c = GetParam();
    use_disk(c.block, true);
    devices_.bad_blocks = c.bad;
    devices_.named = c.named;
    bool fails = c.verdicts != std::string(c.count, '-');
    read_outcome outcome = pass(c.letter, c.first, c.count);
    EXPECT_EQ(outcome.failed, fails);
    ASSERT_NE(last_.sectors(), nullptr);
    EXPECT_EQ(marks(*last_.sectors()), c.verdicts);
    EXPECT_EQ(commands(), c.commands);
    // Where the sense named no block, reading on found it.
    std::size_t found = std::string(c.verdicts).find_first_not_of('-');
    EXPECT_EQ(last_.first_failed_sector, found == std::string::npos ? -1 : c.first + static_cast<int>(found));
    // Without --per-sector a pass is the one command, failed or not, and
    // names the sector only where the sense does.
    use_disk(c.block, false);
    pass(c.letter, c.first, c.count);
    EXPECT_EQ(commands(), decltype(c.commands){c.commands.front()});
    EXPECT_EQ(last_.first_failed_sector, c.first_failed);
}

INSTANTIATE_TEST_SUITE_P(cases, scsi_walk, testing::ValuesIn(scsi_walk_cases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
