// Absolute reads of a device whose logical blocks are 4096 bytes: a loop
// device made so, read with direct I/O as every block device is.
#include "drives/drive_setup.h"
#include "platform/platform.h"
#include "platform/shared/dos_codes.h"
#include "support/host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t sector = 512;
constexpr std::size_t sectors = 2400; // 300 blocks of 4096 bytes

// The fixture writes a 1,228,800-byte image, attaches it as a read-only loop device and installs
// that as drive 0. The tests then address it in 512-byte sectors, eight to each device block, and
// number_in tells which sector landed where in the buffer.
class four_kib_device : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0 || access("/dev/loop-control", F_OK) != 0)
            GTEST_SKIP() << "no loop devices here (they need root and /dev/loop-control)";
        char name[] = "/tmp/cf_4k_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        image_ = name;
        // Every sector holds its own number, in its first two bytes.
        std::vector<unsigned char> bytes(sectors * sector);
        for (std::size_t s = 0; s < sectors; ++s) {
            // Low byte first, as number_in reads it back: sector 2399 is 095Fh, stored as 5F 09.
            bytes[s * sector] = static_cast<unsigned char>(s & 0xFF);
            bytes[s * sector + 1] = static_cast<unsigned char>(s >> 8);
        }
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        // Errors of losetup are discarded, so only output that begins with /dev/loop counts as
        // success and ends the tries.
        for (int attempt = 0; attempt < 10 && device_.rfind("/dev/loop", 0) != 0; ++attempt)
            device_ = run_command("losetup --find --show --read-only --direct-io=on --sector-size 4096 " + image_ +
                                  " 2>/dev/null");
        ASSERT_EQ(device_.rfind("/dev/loop", 0), 0u) << "no loop device with 4096-byte sectors: " << device_;
        // On a device of 512-byte sectors every run would be aligned and the tests would prove
        // nothing.
        ASSERT_EQ(run_command("blockdev --getss " + device_), "4096");
        linux_layer::drive_settings settings;
        settings.paths[0] = device_;
        EXPECT_EQ(linux_layer::install_drives(settings).why, "");
        buffer_ = obtain_buffer(100 * sector);
        ASSERT_NE(buffer_, nullptr);
    }
    void TearDown() override
    {
        release_buffer(buffer_);
        EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings{}).why, "");
        // TearDown also runs after a skip or a failed assertion in SetUp, when either name may
        // still be empty.
        if (device_.rfind("/dev/loop", 0) == 0)
            run_command("losetup -d " + device_);
        if (!image_.empty())
            unlink(image_.c_str());
    }

    unsigned number_in(std::size_t sector_in_buffer) const
    {
        auto *bytes = static_cast<unsigned char *>(buffer_) + sector_in_buffer * sector;
        return bytes[0] | bytes[1] << 8;
    }

    std::string image_, device_;
    void *buffer_ = nullptr;
};

struct run_case {
    std::uint16_t first, count;
};

// The run of 2 from sector 7 takes the last sector of block 0 and the first of block 1: 8192 bytes
// on the device, of which 1024 belong in the buffer.
TEST_F(four_kib_device, reads_exactly_the_runs_own_sectors)
{
    // Inside one block, across a block boundary, aligned, and up to the last sector.
    for (run_case run : {run_case{3, 1}, run_case{7, 2}, run_case{8, 8}, run_case{1000, 100}, run_case{2399, 1}}) {
        // A sector left unwritten reads as EEEEh, 61166, above any sector number here, so neither
        // a gap nor data of the previous run can pass.
        std::memset(buffer_, 0xEE, 100 * sector);
        long before = reads_completed(device_);
        // The count comes before the first sector here, the reverse of run_case.
        read_outcome outcome = absolute_read(0, run.count, run.first, buffer_);
        ASSERT_FALSE(outcome.failed) << "sectors " << run.first << "+" << run.count << ": code " << outcome.code;
        for (std::uint16_t i = 0; i < run.count; ++i)
            ASSERT_EQ(number_in(i), run.first + i) << "sectors " << run.first << "+" << run.count;
        // Straight from the device, not the page cache.
        EXPECT_GT(reads_completed(device_), before);
    }
}

TEST_F(four_kib_device, run_past_the_end_is_sector_not_found)
{
    // Sector 2399 exists and 2400 does not, so a run only partly on the device must fail too.
    EXPECT_EQ(absolute_read(0, 2, 2399, buffer_).code, dos::sector_not_found);
    EXPECT_EQ(absolute_read(0, 1, 2400, buffer_).code, dos::sector_not_found);
    EXPECT_FALSE(absolute_read(0, 1, 2399, buffer_).failed);
}

} // namespace
