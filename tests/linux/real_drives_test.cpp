// Floppy drives and SCSI-like block devices, which this machine does not
// have: the system calls that reach them are answered here, through the
// platform layer's device seam.
#include "device_calls.h"
#include "drive_table.h"
#include "exit_paths.h"
#include "floppy.h"
#include "drive_setup.h"
#include "platform/platform.h"
#include "scsi_read.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <string>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One SG_IO answer: an errno for the ioctl itself, or the sense data of a failed command.
struct scsi_answer {
    // Other than 0, it makes fake_ioctl return -1 with this errno, and the sense data is not
    // looked at.
    int ioctl_errno = 0;
    std::vector<std::uint8_t> sense; // empty: the command succeeded
};

// Script and record in one: the fake calls take their answers from the queues here, front first,
// and write down what they were asked. Tests fill the queues before a pass and compare the log
// after it.
struct fake_devices {
    std::vector<std::string> log;
    int log_pipe = -1;               // in a child: every ioctl is also written here
    dev_t rdev = makedev(2, 0);      // floppy controller unless a test says otherwise
    std::deque<int> open_errors;     // errno for the next opens; 0 opens
    std::deque<scsi_answer> scsi;    // ENOTTY when empty
    // The bytes of each SCSI command sent, copied because the request's own memory belongs to the
    // caller.
    std::vector<std::vector<std::uint8_t>> cdbs;
    // The first two, 12 and 3, are abort and read_track, the fields that the log shows when the
    // limits are set.
    floppy_max_errors max_errors{12, 3, 4, 5, 6};
    int logical_sector = 512;
    int next_fd = 100;
};

// The device calls are plain functions with no argument for a context, so they find the current
// script through this pointer. It must be set before any of them can run.
fake_devices *fake = nullptr;

// Adds a line to the log in memory and, in a forked child, to the pipe as well, since the parent
// cannot see the child's memory.
void note(const std::string &entry)
{
    fake->log.push_back(entry);
    if (fake->log_pipe >= 0) {
        std::string line = entry + "\n";
        // Leaves at once without exit handlers. A normal exit puts the retries back, which would
        // lead to this function again.
        if (write(fake->log_pipe, line.data(), line.size()) < 0)
            _exit(9);
    }
}

int fake_open(const char *path, int flags)
{
    // Logged before the outcome is decided, so failed opens count too. Access mode 3, both bits
    // set, is Linux's way to open a device for ioctls alone, with neither reading nor writing.
    note(std::string("open ") + path + ((flags & O_ACCMODE) == 3 ? " ioctl-only" : ""));
    // With these two modes ruled out, what is left is read-only and ioctl-only: no test may open a
    // drive for writing.
    EXPECT_NE(flags & O_ACCMODE, O_WRONLY);
    EXPECT_NE(flags & O_ACCMODE, O_RDWR);
    // An empty queue means success. A queued 0 is taken off and opens too, so {ENXIO, ENXIO, 0}
    // fails twice and then works.
    if (!fake->open_errors.empty()) {
        int error = fake->open_errors.front();
        fake->open_errors.pop_front();
        if (error) {
            errno = error;
            return -1;
        }
    }
    return fake->next_fd++;
}

int fake_close(int) { return 0; }

ssize_t fake_pread(int, void *, std::size_t length, off_t offset)
{
    // Logged in sectors of 512 bytes: offset 3584 with length 1024 becomes "pread 7 2". The buffer
    // is left as it was and the full length is reported as read.
    note("pread " + std::to_string(offset / 512) + " " + std::to_string(length / 512));
    return static_cast<ssize_t>(length);
}

int fake_fstat(int, struct stat *info)
{
    std::memset(info, 0, sizeof *info);
    // Presents the path as a block device whatever its name. The device number then tells a floppy
    // controller, major 2, from a SCSI-like disk, major 8.
    info->st_mode = S_IFBLK | 0660;
    info->st_rdev = fake->rdev;
    return 0;
}

int fake_ioctl(int, unsigned long request, void *argument)
{
    if (request == FDFLUSH) {
        note("FDFLUSH");
        return 0;
    }
    if (request == FDGETMAXERRS) {
        note("FDGETMAXERRS");
        *static_cast<floppy_max_errors *>(argument) = fake->max_errors;
        return 0;
    }
    if (request == FDSETMAXERRS) {
        auto *set = static_cast<floppy_max_errors *>(argument);
        // Just two of the five limits go into the log, but the whole structure is kept, so a later
        // FDGETMAXERRS returns what was set.
        note("FDSETMAXERRS " + std::to_string(set->abort) + " " + std::to_string(set->read_track));
        fake->max_errors = *set;
        return 0;
    }
    if (request == BLKSSZGET) {
        *static_cast<int *>(argument) = fake->logical_sector;
        return 0;
    }
    if (request == SG_IO) {
        auto *io = static_cast<sg_io_hdr_t *>(argument);
        fake->cdbs.emplace_back(io->cmdp, io->cmdp + io->cmd_len);
        note("SG_IO");
        // With no answer queued, SG_IO fails as on a device that does not know the request.
        scsi_answer answer{ENOTTY, {}};
        if (!fake->scsi.empty()) {
            answer = fake->scsi.front();
            fake->scsi.pop_front();
        }
        if (answer.ioctl_errno) {
            errno = answer.ioctl_errno;
            return -1;
        }
        io->resid = 0;
        io->info = SG_INFO_OK;
        io->sb_len_wr = 0;
        if (!answer.sense.empty()) {
            // The ioctl itself still returns 0 when the command failed. The caller learns of the
            // failure from the status and the sense bytes, not from errno.
            io->status = 0x02; // check condition
            io->info = SG_INFO_CHECK;
            std::memcpy(io->sbp, answer.sense.data(), answer.sense.size());
            io->sb_len_wr = static_cast<unsigned char>(answer.sense.size());
        }
        return 0;
    }
    // Any other request gets the answer a driver gives for an ioctl it does not know.
    errno = ENOTTY;
    return -1;
}

// Sense data in the fixed format, marked by 0x70: the key is in byte 2 and the additional code in
// byte 12. Byte 7 counts the bytes after it, so 8 + 10 gives the 18 allocated.
std::vector<std::uint8_t> fixed_sense(std::uint8_t key, std::uint8_t asc)
{
    std::vector<std::uint8_t> s(18, 0);
    s[0] = 0x70;
    s[2] = key;
    s[7] = 10;
    s[12] = asc;
    return s;
}

// The same facts in the descriptor format, marked by 0x72, where key and code move to bytes 1 and
// 2. Byte 7 is 0 because no descriptors follow, so the header's 8 bytes are all there is.
std::vector<std::uint8_t> descriptor_sense(std::uint8_t key, std::uint8_t asc)
{
    return {0x72, key, asc, 0, 0, 0, 0, 0};
}

// Puts the fake calls under the real reading code for the length of one test. Drive 0 is /dev/fd0
// and drive 1 is /dev/sdb, but it is rdev that makes a device a floppy or a USB drive, so tests of
// drive 1 call usb() before the first pass.
class real_drive : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before the calls are swapped in, because installing the drives below may already use
        // them.
        fake = &devices_;
        linux_layer::device = {fake_open, fake_close, fake_pread, fake_ioctl, fake_fstat};
        fresh_table();
        // Room for 100 sectors of 512 bytes, the longest run a test here reads.
        buffer_ = obtain_buffer(512 * 100);
    }
    // A drive table with nothing open yet, and an empty log.
    void fresh_table()
    {
        linux_layer::launch_options options;
        options.paths[0] = "/dev/fd0";
        options.paths[1] = "/dev/sdb";
        linux_layer::install_drives(options);
        // Whatever calls the installing made are dropped, so a test's expected log starts with its
        // own first pass.
        devices_.log.clear();
    }
    void TearDown() override
    {
        release_buffer(buffer_);
        // The table is replaced while the fake calls are still in place, so anything it closes
        // carries a made-up descriptor to fake_close and not to the system. The pointer is cleared
        // last, when no fake call can come any more.
        linux_layer::install_drives(linux_layer::launch_options{});
        linux_layer::device = linux_layer::real_device_calls;
        fake = nullptr;
    }
    // Major 8, minor 16 is the number Linux gives to sdb.
    void usb() { devices_.rdev = makedev(8, 16); }
    read_outcome pass(std::uint8_t drive, std::uint16_t first = 0, std::uint16_t count = 1)
    {
        // absolute_read takes the count before the first sector, the other way round from this
        // helper.
        return absolute_read(drive, count, first, buffer_);
    }

    fake_devices devices_;
    void *buffer_ = nullptr;
};

TEST_F(real_drive, floppy_track_buffer_is_flushed_before_every_pass)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pass(0, 7, 2).failed);
    // The device is opened once and stays open, while the flush comes back ahead of each read.
    // Without it a repeated pass could be served from the driver's track buffer and not from the
    // disk.
    std::vector<std::string> expected = {"open /dev/fd0", "FDFLUSH", "pread 7 2", "FDFLUSH", "pread 7 2",
                                         "FDFLUSH",       "pread 7 2"};
    EXPECT_EQ(devices_.log, expected);
    // The floppy controller is read the plain way: no SCSI command is tried.
    EXPECT_TRUE(devices_.cdbs.empty());
}

TEST_F(real_drive, floppy_without_disk_is_not_ready_until_one_is_put_in)
{
    // ENXIO stands for the empty drive. The failed open must not be remembered: each of the three
    // passes tries again, hence three opens in the log.
    devices_.open_errors = {ENXIO, ENXIO, 0};
    EXPECT_EQ(pass(0).code, 2);
    EXPECT_EQ(pass(0).code, 2);
    EXPECT_FALSE(pass(0).failed);
    EXPECT_EQ(std::count(devices_.log.begin(), devices_.log.end(), "open /dev/fd0"), 3);
}

TEST_F(real_drive, usb_drive_without_medium_is_not_ready)
{
    usb();
    // Here the empty drive reports another errno than the floppy does, yet the pass must end with
    // the same code 2.
    devices_.open_errors = {ENOMEDIUM};
    EXPECT_EQ(pass(1).code, 2);
}

TEST_F(real_drive, scsi_read_asks_for_the_run_with_read_10)
{
    usb();
    devices_.scsi = {{}, {}};
    EXPECT_FALSE(pass(1, 0x0102, 100).failed);
    ASSERT_EQ(devices_.cdbs.size(), 1u);
    // A READ(10) command: opcode 0x28, the address in bytes 2 to 5 and the count in bytes 7 and 8,
    // high byte first. Sector 0x0102 has two different bytes, so a swapped order would show.
    std::vector<std::uint8_t> expected = {0x28, 0, 0, 0, 0x01, 0x02, 0, 0, 100, 0};
    EXPECT_EQ(devices_.cdbs[0], expected);
    EXPECT_EQ(std::count(devices_.log.begin(), devices_.log.end(), "FDFLUSH"), 0);
}

TEST_F(real_drive, refused_scsi_falls_back_to_the_plain_read_for_good)
{
    usb();
    devices_.scsi = {{ENOTTY, {}}};
    EXPECT_FALSE(pass(1, 5, 1).failed);
    EXPECT_FALSE(pass(1, 5, 1).failed);
    // The single SG_IO is the point: after one refusal the second pass goes straight to pread,
    // with no new attempt and no new open.
    std::vector<std::string> expected = {"open /dev/sdb", "SG_IO", "pread 5 1", "pread 5 1"};
    EXPECT_EQ(devices_.log, expected);
}

TEST_F(real_drive, device_of_other_sector_size_is_read_the_plain_way)
{
    usb();
    // A SCSI read counts in the device's own blocks, so with 2048-byte blocks address 1 would be
    // byte 2048 and not 512. pread goes by byte offset and does not depend on the block size.
    devices_.logical_sector = 2048;
    EXPECT_FALSE(pass(1).failed);
    EXPECT_TRUE(devices_.cdbs.empty());
}

TEST_F(real_drive, media_change_is_not_ready_and_opens_the_device_again)
{
    usb();
    // The sense data reports a changed medium, and the empty second answer lets the next pass
    // succeed. The first pass is not repeated silently: it fails with code 2, and the device is
    // opened anew on the pass after it.
    devices_.scsi = {{0, fixed_sense(0x6, 0x28)}, {}};
    EXPECT_EQ(pass(1).code, 2);
    EXPECT_FALSE(pass(1).failed);
    std::vector<std::string> expected = {"open /dev/sdb", "SG_IO", "open /dev/sdb", "SG_IO"};
    EXPECT_EQ(devices_.log, expected);
}

TEST_F(real_drive, scsi_ioctl_failing_for_a_gone_device_is_not_ready_and_the_next_pass_opens_again)
{
    usb();
    // Unlike ENOTTY, this errno does not mean that SCSI commands are unsupported, so no pread
    // follows it. The pass fails and the next one opens the device again.
    devices_.scsi = {{ENODEV, {}}, {}};
    EXPECT_EQ(pass(1).code, 2);
    EXPECT_FALSE(pass(1).failed);
    std::vector<std::string> expected = {"open /dev/sdb", "SG_IO", "open /dev/sdb", "SG_IO"};
    EXPECT_EQ(devices_.log, expected);
}

// A sense key and additional code with the failure code they must give, and whether the next pass
// has to open the device again. The name becomes part of the test's name, so it is limited to
// letters, digits and underscores.
struct sense_case {
    const char *name;
    std::uint8_t key, asc;
    std::uint16_t code;
    bool reopen;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// beside the one real_drive already has.
class sense_table : public real_drive, public testing::WithParamInterface<sense_case> {};

TEST_P(sense_table, names_the_failure_from_fixed_and_descriptor_sense)
{
    usb();
    for (auto sense : {fixed_sense(GetParam().key, GetParam().asc), descriptor_sense(GetParam().key, GetParam().asc)}) {
        // Starts the second format with no device open. Otherwise the opens of the first round
        // would be counted again below.
        fresh_table();
        // The empty second answer is the success of the pass that follows the failure.
        devices_.scsi = {{0, sense}, {}};
        read_outcome outcome = pass(1);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.code, GetParam().code) << std::hex << int(GetParam().asc);
        EXPECT_FALSE(pass(1).failed);
        // A reopen shows as a second open before the next pass.
        auto opens = std::count(devices_.log.begin(), devices_.log.end(), "open /dev/sdb");
        EXPECT_EQ(opens, GetParam().reopen ? 2 : 1) << std::hex << int(GetParam().asc);
    }
}

// The key alone does not settle the outcome. Under key 0x3 the additional code leads to 4, 6, 7 or
// 8, and under key 0x2 both rows give code 2 but only 0x3A calls for a reopen.
INSTANTIATE_TEST_SUITE_P(cases, sense_table,
                         testing::Values(sense_case{"medium_not_present", 0x2, 0x3A, 2, true},
                                         sense_case{"no_seek_complete", 0x3, 0x02, 6, false},
                                         sense_case{"unrecovered_read_error", 0x3, 0x11, 4, false},
                                         sense_case{"id_crc_error", 0x3, 0x10, 4, false},
                                         sense_case{"no_address_mark_for_id", 0x3, 0x12, 4, false},
                                         sense_case{"no_address_mark_for_data", 0x3, 0x13, 4, false},
                                         sense_case{"recorded_entity_not_found", 0x3, 0x14, 8, false},
                                         sense_case{"incompatible_medium", 0x3, 0x30, 7, false},
                                         sense_case{"medium_changed", 0x6, 0x28, 2, true},
                                         sense_case{"past_the_end", 0x5, 0x21, 8, false},
                                         sense_case{"becoming_ready", 0x2, 0x04, 2, false},
                                         sense_case{"hardware_error", 0x4, 0x44, 12, false}),
                         [](const auto &row) { return std::string(row.param.name); });

// Runs `ending` in a child after --retries 1 took effect, and returns the
// driver calls the child made.
std::string retries_through(void (*ending)())
{
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    // The endings tested finish the process, so they run in a child and the pipe carries its log
    // out. The child's fake_devices may be a local: std::exit does not unwind the stack, so it is
    // still there when the exit handlers run.
    if (child == 0) {
        close(pipe_fds[0]);
        fake_devices devices;
        devices.log_pipe = pipe_fds[1];
        fake = &devices;
        linux_layer::device = {fake_open, fake_close, fake_pread, fake_ioctl, fake_fstat};
        linux_layer::launch_options options;
        options.paths[0] = "/dev/fd0";
        options.paths[1] = "sim:";
        options.retries = 1;
        if (!linux_layer::set_floppy_retries(options).empty())
            _exit(8);
        ending();
        // Reached only if the ending returned. It skips the exit handlers, so the line that puts
        // the limits back would be missing from the log.
        _exit(7);
    }
    // While the parent held this end open, the read below would never see the end of the pipe and
    // would wait for good.
    close(pipe_fds[1]);
    std::string log;
    char bytes[512];
    ssize_t n;
    while ((n = read(pipe_fds[0], bytes, sizeof bytes)) > 0)
        log.append(bytes, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    // Reaps the child. Its exit status is not looked at; the log alone decides.
    waitpid(child, nullptr, 0);
    return log;
}

struct exit_case {
    const char *name;
    void (*ending)();
};

class retries : public testing::TestWithParam<exit_case> {};

TEST_P(retries, are_set_for_the_run_and_put_back_on_every_way_out)
{
    std::string log = retries_through(GetParam().ending);
    // Limits read as 12 and 3, set to 1 and 1, then put back to 12 and 3. The exact match also
    // means they are restored once, not twice, whichever way the process ends.
    EXPECT_EQ(log, "open /dev/fd0 ioctl-only\nFDGETMAXERRS\nFDSETMAXERRS 1 1\nFDSETMAXERRS 12 3\n");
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
    fake = &devices;
    linux_layer::device = {fake_open, fake_close, fake_pread, fake_ioctl, fake_fstat};
    linux_layer::launch_options options;
    options.paths[0] = "/dev/fd0";
    EXPECT_EQ(linux_layer::set_floppy_retries(options), "");
    // Not even an open is made when no retry count was given.
    EXPECT_TRUE(devices.log.empty());
    linux_layer::device = linux_layer::real_device_calls;
    fake = nullptr;
}

TEST(retries_option, takes_1_to_100)
{
    // 0 and 101 lie just outside the range. "-1" as a separate word looks like an option, and the
    // empty word holds no number at all.
    for (const char *bad : {"0", "101", "x", "-1", ""}) {
        const char *argv[] = {"cf", "--retries", bad};
        EXPECT_NE(linux_layer::parse_options(3, const_cast<char **>(argv)).error, "") << bad;
    }
    const char *argv[] = {"cf", "--retries", "1"};
    EXPECT_EQ(linux_layer::parse_options(3, const_cast<char **>(argv)).retries, 1);
}

} // namespace
