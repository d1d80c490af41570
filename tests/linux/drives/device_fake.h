// Floppy drives and SCSI-like block devices, which this machine does not
// have: the system calls that reach them are answered through the platform
// layer's device seam by a fake that refuses what the kernel's drivers
// refuse (the floppy driver's ioctls that need a descriptor opened for
// writing or for ioctls only, a second node of a drive that is open, raw
// commands on a kernel without them or on a fixed-format node).
#pragma once

#include "drives/device_calls.h"
#include "drives/drive_setup.h"
#include "drives/drive_table.h"
#include "drives/read_pass.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <linux/fd.h>
#include <map>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace drive_fakes {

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

// Unrecovered read error (03/11) of `block`, named as `how` says.
std::vector<std::uint8_t> medium_error_at(std::uint64_t block, named_by how);
std::vector<std::uint8_t> fixed_sense(std::uint8_t key, std::uint8_t asc);
std::vector<std::uint8_t> descriptor_sense(std::uint8_t key, std::uint8_t asc);

struct open_file {
    std::string path;
    dev_t node;
    int access; // O_RDONLY or 3
};

// The driver's format of type `type`, as its table has it.
floppy_struct driver_format(unsigned type);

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

extern fake_devices *fake;
extern const linux_layer::device_calls fake_calls;

// Entries of the fake's log equal to `entry`.
std::size_t count(const std::vector<std::string> &log, const std::string &entry);

// The fake answers for this process from here on; each set-up of the floppy
// drives starts with no unit attached.
void answer_with(fake_devices &devices);

// Drives A:, B:, ... named on the command line as `paths`, with --retries `retries`.
linux_layer::drive_settings naming(const std::vector<std::string> &paths, int retries = 0);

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
    std::string set_up(const linux_layer::drive_settings &settings)
    {
        std::string problem = linux_layer::set_up_floppy_drives(settings).why;
        EXPECT_EQ(linux_layer::install_drives(settings).why, "");
        devices_.log.clear();
        return problem;
    }
    void TearDown() override
    {
        release_buffer(buffer_);
        EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings{}).why, "");
        EXPECT_EQ(linux_layer::set_up_floppy_drives(linux_layer::drive_settings{}).why, ""); // lets the units go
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
    long long device_us() const { return last_.device_time ? last_.device_time->count() : -1; }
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


} // namespace drive_fakes
