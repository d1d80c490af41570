// Absolute reads of real image files through the Linux drive table.
#include "drives/device_calls.h"
#include "drives/drive_setup.h"
#include "drives/drive_table.h"
#include "drives/read_pass.h"
#include "platform/platform.h"
#include "platform/shared/dos_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t sector = 512;

// An image whose every sector is filled with its own number.
class image_file : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/cf_image_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        path_ = name;
        std::vector<unsigned char> bytes(sectors_ * sector);
        for (std::size_t s = 0; s < sectors_; ++s)
            std::memset(&bytes[s * sector], static_cast<int>(s & 0xFF), sector);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        use({{'A', path_}});
        buffer_ = obtain_buffer(100 * sector);
        ASSERT_NE(buffer_, nullptr);
    }
    void TearDown() override
    {
        release_buffer(buffer_);
        unlink(path_.c_str());
        EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings{}).why, ""); // closes nothing, but forgets the paths
    }

    void use(std::vector<std::pair<char, std::string>> table)
    {
        linux_layer::drive_settings settings;
        for (auto &[letter, path] : table)
            settings.paths[letter - 'A'] = path;
        EXPECT_EQ(linux_layer::install_drives(settings).why, "");
    }

    unsigned char byte_of(std::size_t sector_in_buffer) const
    {
        return static_cast<unsigned char *>(buffer_)[sector_in_buffer * sector];
    }

    std::size_t sectors_ = 300;
    std::string path_;
    void *buffer_ = nullptr;
};

TEST_F(image_file, reads_the_run_at_first_sector_times_512)
{
    read_outcome outcome = absolute_read(0, 3, 7, buffer_);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(byte_of(0), 7);
    EXPECT_EQ(byte_of(1), 8);
    EXPECT_EQ(byte_of(2), 9);
    // And again: the descriptor stays open between passes.
    EXPECT_FALSE(absolute_read(0, 100, 200, buffer_).failed);
    EXPECT_EQ(byte_of(99), 299 & 0xFF);
}

TEST_F(image_file, run_past_the_end_is_sector_not_found)
{
    EXPECT_EQ(absolute_read(0, 2, 299, buffer_).code, dos::sector_not_found);
    EXPECT_TRUE(absolute_read(0, 1, 300, buffer_).failed);
    EXPECT_EQ(absolute_read(0, 1, 2390, buffer_).code, dos::sector_not_found);
    EXPECT_FALSE(absolute_read(0, 1, 299, buffer_).failed);
}

TEST_F(image_file, count_of_zero_succeeds_even_past_the_end)
{
    EXPECT_FALSE(absolute_read(0, 0, 2390, buffer_).failed);
}

TEST_F(image_file, letter_outside_the_table_is_unknown_unit)
{
    EXPECT_EQ(absolute_read(2, 1, 0, buffer_).code, dos::unknown_unit);
    EXPECT_EQ(absolute_read(200, 1, 0, buffer_).code, dos::unknown_unit);
}

TEST_F(image_file, absent_image_is_not_ready_until_it_comes_back)
{
    std::string moved = path_ + ".away";
    use({{'B', path_}});
    ASSERT_EQ(rename(path_.c_str(), moved.c_str()), 0);
    read_outcome outcome = absolute_read(1, 1, 0, buffer_);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.code, dos::not_ready);
    ASSERT_EQ(rename(moved.c_str(), path_.c_str()), 0);
    EXPECT_FALSE(absolute_read(1, 1, 0, buffer_).failed);
}

struct stand_in_case {
    const char *name;
    void (*put_in_place)(const std::string &path); // what takes the image's place
};

void fifo(const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }
void link_to_zeros(const std::string &path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }
void directory(const std::string &path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }

class image_replaced : public image_file, public testing::WithParamInterface<stand_in_case> {};

// The image is opened again after a failure: what then stands at its path
// must be an image or a block device, as at launch, and is looked at
// without opening it.  A FIFO would hold the open until a writer came; a
// link to /dev/zero would read as a healthy disk.
TEST_P(image_replaced, by_what_is_no_disk_is_drive_not_ready_until_the_image_is_back)
{
    std::string moved = path_ + ".away";
    ASSERT_EQ(rename(path_.c_str(), moved.c_str()), 0);
    GetParam().put_in_place(path_);
    EXPECT_EXIT(
        {
            alarm(20); // should the open wait for good
            for (int pass = 0; pass < 2; ++pass) {
                read_outcome outcome = absolute_read(0, 1, 0, buffer_);
                if (!outcome.failed || outcome.code != dos::not_ready)
                    std::exit(1);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    ASSERT_EQ(remove(path_.c_str()), 0);
    ASSERT_EQ(rename(moved.c_str(), path_.c_str()), 0);
    EXPECT_FALSE(absolute_read(0, 1, 0, buffer_).failed);
}

INSTANTIATE_TEST_SUITE_P(cases, image_replaced,
                         testing::Values(stand_in_case{"fifo", fifo}, stand_in_case{"link_to_dev_zero", link_to_zeros},
                                         stand_in_case{"directory", directory}),
                         [](const auto &row) { return std::string(row.param.name); });

// Out of descriptors: the pass fails as any read does, and says it is cf's.
TEST_F(image_file, a_pass_without_a_descriptor_left_is_cfs_own_failure)
{
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            int lowest_free = dup(0);
            close(lowest_free);
            limit.rlim_cur = static_cast<rlim_t>(lowest_free); // nothing more can be opened
            setrlimit(RLIMIT_NOFILE, &limit);
            linux_layer::pass_result result = linux_layer::read_pass(0, 1, 0, buffer_);
            // _exit: a leak check at exit would need a descriptor too.
            _exit(result.outcome.failed && result.outcome.code == dos::general_failure && result.own_errno == EMFILE
                      ? 0
                      : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(image_file, image_is_never_opened_for_writing)
{
    EXPECT_FALSE(absolute_read(0, 1, 0, buffer_).failed);
    int fd = linux_layer::drives().drives[0].fd;
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
}

TEST(default_drive, changes_only_to_a_letter_in_the_table)
{
    linux_layer::drive_settings settings;
    settings.paths[0] = "/dev/null";
    settings.paths[2] = "/dev/null";
    EXPECT_EQ(linux_layer::install_drives(settings).why, "");
    EXPECT_EQ(get_default_drive(), 1);
    set_default_drive(3);
    EXPECT_EQ(get_default_drive(), 3);
    set_default_drive(2);
    EXPECT_EQ(get_default_drive(), 3);
    set_default_drive(27);
    EXPECT_EQ(get_default_drive(), 3);
}

// A block device (not on the floppy controller, and taking no SCSI commands)
// whose next read fails with the kernel's error, answered through the device
// seam: what the pass shows, and whether the next pass opens the drive again,
// as it must after an error that can mean another disk.
struct failing_drive {
    int read_error = 0; // for the next read only
    int open_error = 0; // for the next open only
    int opens = 0;
    bool direct = false;
};

failing_drive *failing = nullptr;

int failing_open(const char *, int flags)
{
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    if (int error = std::exchange(failing->open_error, 0)) {
        errno = error;
        return -1;
    }
    ++failing->opens;
    failing->direct = (flags & O_DIRECT) != 0;
    return 100;
}

int failing_close(int) { return 0; }

ssize_t failing_pread(int, void *buffer, std::size_t length, off_t offset)
{
    // Direct I/O is refused as the kernel refuses it: out of step with the sectors.
    if (failing->direct &&
        (reinterpret_cast<std::uintptr_t>(buffer) % 512 != 0 || length % 512 != 0 || offset % 512 != 0)) {
        errno = EINVAL;
        return -1;
    }
    if (int error = std::exchange(failing->read_error, 0)) {
        errno = error;
        return -1;
    }
    return static_cast<ssize_t>(length);
}

int failing_ioctl(int, unsigned long, void *)
{
    errno = ENOTTY; // no SCSI commands, no block size: 512-byte sectors read the plain way
    return -1;
}

int failing_fstat(int, struct stat *info)
{
    *info = {};
    info->st_mode = S_IFBLK | 0660;
    info->st_rdev = makedev(8, 16);
    return 0;
}

int failing_stat(const char *path, struct stat *info)
{
    if (std::string(path) == "/dev/sdb")
        return failing_fstat(100, info);
    errno = ENOENT; // a whole disk: no partition entry in sysfs
    return -1;
}

struct kernel_error_case {
    const char *name;
    int error;
    std::uint16_t code;
    bool opened_again;
};

class kernel_error : public testing::TestWithParam<kernel_error_case> {
protected:
    void SetUp() override
    {
        failing = &drive_;
        linux_layer::device = {failing_open, failing_close, failing_pread, failing_ioctl, failing_fstat, failing_stat};
        linux_layer::drive_settings settings;
        settings.paths[0] = "/dev/sdb";
        EXPECT_EQ(linux_layer::install_drives(settings).why, "");
        buffer_ = obtain_buffer(sector);
    }
    void TearDown() override
    {
        release_buffer(buffer_);
        EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings{}).why, "");
        linux_layer::device = linux_layer::real_device_calls;
        failing = nullptr;
    }
    failing_drive drive_;
    void *buffer_ = nullptr;
};

TEST_P(kernel_error, shows_its_dos_error_and_opens_the_drive_again_when_the_disk_may_have_changed)
{
    ASSERT_FALSE(absolute_read(0, 1, 0, buffer_).failed);
    drive_.read_error = GetParam().error;
    read_outcome failed = absolute_read(0, 1, 0, buffer_);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.code, GetParam().code) << std::strerror(GetParam().error);
    // The next pass reads again, through the same or a newly opened drive.
    EXPECT_FALSE(absolute_read(0, 1, 0, buffer_).failed);
    EXPECT_EQ(drive_.opens, GetParam().opened_again ? 2 : 1) << std::strerror(GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    cases, kernel_error,
    testing::Values(kernel_error_case{"image_or_node_gone_is_drive_not_ready", ENOENT, dos::not_ready, true},
                    kernel_error_case{"no_medium_is_drive_not_ready", ENOMEDIUM, dos::not_ready, true},
                    kernel_error_case{"no_disk_or_device_gone_is_drive_not_ready", ENXIO, dos::not_ready, true},
                    kernel_error_case{"device_gone_is_drive_not_ready", ENODEV, dos::not_ready, true},
                    kernel_error_case{"time_out_is_drive_not_ready", ETIMEDOUT, dos::not_ready, true},
                    kernel_error_case{"medium_error_is_data_error", ENODATA, dos::data_error, false},
                    kernel_error_case{"unknown_format_is_unknown_media_type", EMEDIUMTYPE, dos::unknown_media, true},
                    kernel_error_case{"io_error_is_read_fault", EIO, dos::read_fault, true},
                    kernel_error_case{"any_other_is_general_failure", EINVAL, dos::general_failure, false}),
    [](const auto &row) { return std::string(row.param.name); });

struct own_case {
    const char *name;
    int open_error, read_error;
    int own_errno; // 0: the disk's failure
};

class own_or_disks : public kernel_error {};

// Only the process's own want of descriptors or memory is cf's; every other
// failure stays the disk's.
TEST_F(own_or_disks, a_failure_is_cfs_own_only_for_want_of_descriptors_or_memory)
{
    const own_case cases[] = {{"descriptors_at_open", EMFILE, 0, EMFILE},
                              {"system_descriptors_at_open", ENFILE, 0, ENFILE},
                              {"memory_at_open", ENOMEM, 0, ENOMEM},
                              {"memory_at_read", 0, ENOMEM, ENOMEM},
                              {"permission_at_open", EACCES, 0, 0},
                              {"medium_error_at_read", 0, ENODATA, 0}};
    for (const own_case &c : cases) {
        EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings{}).why, "");
        linux_layer::drive_settings settings;
        settings.paths[0] = "/dev/sdb";
        EXPECT_EQ(linux_layer::install_drives(settings).why, "");
        drive_.open_error = c.open_error;
        if (c.read_error) {
            ASSERT_FALSE(linux_layer::read_pass(0, 1, 0, buffer_).outcome.failed) << c.name;
            drive_.read_error = c.read_error;
        }
        linux_layer::pass_result result = linux_layer::read_pass(0, 1, 0, buffer_);
        EXPECT_TRUE(result.outcome.failed) << c.name;
        EXPECT_EQ(result.own_errno, c.own_errno) << c.name;
    }
}

TEST(read_buffer, is_aligned_for_direct_io_even_when_empty)
{
    for (int bytes : {0, 512, 51200}) {
        void *buffer = obtain_buffer(static_cast<std::uint16_t>(bytes));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 4096, 0u);
        release_buffer(buffer);
    }
}

} // namespace
