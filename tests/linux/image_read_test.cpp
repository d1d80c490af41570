// Absolute reads of real image files through the Linux drive table.
#include "drive_table.h"
#include "error_map.h"
#include "drive_setup.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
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
        // The fill is the low byte of the sector number, so it repeats after 256 sectors: sector
        // 299 holds 43, the same as sector 43.
        for (std::size_t s = 0; s < sectors_; ++s)
            std::memset(&bytes[s * sector], static_cast<int>(s & 0xFF), sector);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        use({{'A', path_}});
        // 100 sectors, 51200 bytes, is the longest run the tests below read; a longer one would
        // need a larger buffer here.
        buffer_ = obtain_buffer(100 * sector);
        ASSERT_NE(buffer_, nullptr);
    }
    void TearDown() override
    {
        release_buffer(buffer_);
        unlink(path_.c_str());
        linux_layer::install_drives(linux_layer::launch_options{}); // closes nothing, but forgets the paths
    }

    // Replaces the whole table, since the options start out fresh: a letter missing from the list
    // has no image afterwards. Letters must be capitals because they index from 'A', so 'B' lands
    // in slot 1, the number absolute_read takes for that drive.
    void use(std::vector<std::pair<char, std::string>> table)
    {
        linux_layer::launch_options options;
        for (auto &[letter, path] : table)
            options.paths[letter - 'A'] = path;
        linux_layer::install_drives(options);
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
    // The run covers 299 and 300, of which only 299 exists, and one missing sector fails the whole
    // read. The last check reads 299 alone to show that the limit is exact.
    EXPECT_EQ(absolute_read(0, 2, 299, buffer_).code, linux_layer::code_sector_not_found);
    EXPECT_TRUE(absolute_read(0, 1, 300, buffer_).failed);
    EXPECT_EQ(absolute_read(0, 1, 2390, buffer_).code, linux_layer::code_sector_not_found);
    EXPECT_FALSE(absolute_read(0, 1, 299, buffer_).failed);
}

TEST_F(image_file, count_of_zero_succeeds_even_past_the_end)
{
    EXPECT_FALSE(absolute_read(0, 0, 2390, buffer_).failed);
}

TEST_F(image_file, letter_outside_the_table_is_unknown_unit)
{
    // Drive numbers count from 0 here, so 2 means C, while the fixture installed A alone; 200 is
    // beyond any letter.
    EXPECT_EQ(absolute_read(2, 1, 0, buffer_).code, linux_layer::code_unknown_unit);
    EXPECT_EQ(absolute_read(200, 1, 0, buffer_).code, linux_layer::code_unknown_unit);
}

TEST_F(image_file, absent_image_is_not_ready_until_it_comes_back)
{
    std::string moved = path_ + ".away";
    // The table stays the same while the image is renamed and renamed back, so the second read has
    // to find the file again by its path. The checks in between are EXPECT, so a failure there
    // still lets TearDown find the file to unlink.
    use({{'B', path_}});
    ASSERT_EQ(rename(path_.c_str(), moved.c_str()), 0);
    read_outcome outcome = absolute_read(1, 1, 0, buffer_);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.code, linux_layer::code_not_ready);
    ASSERT_EQ(rename(moved.c_str(), path_.c_str()), 0);
    EXPECT_FALSE(absolute_read(1, 1, 0, buffer_).failed);
}

TEST_F(image_file, image_is_never_opened_for_writing)
{
    EXPECT_FALSE(absolute_read(0, 1, 0, buffer_).failed);
    int fd = linux_layer::drives().drives[0].fd;
    ASSERT_GE(fd, 0);
    // O_ACCMODE masks out the other status flags, O_DIRECT among them, and leaves the access mode
    // to compare.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
}

TEST(default_drive, changes_only_to_a_letter_in_the_table)
{
    linux_layer::launch_options options;
    // Default drive numbers count from 1, unlike the table's slots: slots 0 and 2 are drives 1 and
    // 3. Drive 2 has no path and 27 is past Z, so setting either leaves 3 in place.
    options.paths[0] = "/dev/null";
    options.paths[2] = "/dev/null";
    linux_layer::install_drives(options);
    EXPECT_EQ(get_default_drive(), 1);
    set_default_drive(3);
    EXPECT_EQ(get_default_drive(), 3);
    set_default_drive(2);
    EXPECT_EQ(get_default_drive(), 3);
    set_default_drive(27);
    EXPECT_EQ(get_default_drive(), 3);
}

struct errno_case {
    int error;
    std::uint16_t code;
    bool reopen;
};

class errno_table : public testing::TestWithParam<errno_case> {};

TEST_P(errno_table, maps_to_dos_code)
{
    linux_layer::mapped_error mapped = linux_layer::map_errno(GetParam().error);
    EXPECT_EQ(mapped.code, GetParam().code) << std::strerror(GetParam().error);
    EXPECT_EQ(mapped.reopen, GetParam().reopen) << std::strerror(GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(cases, errno_table,
                         testing::Values(errno_case{ENOENT, 2, true}, errno_case{ENOMEDIUM, 2, true},
                                         errno_case{ENXIO, 2, true}, errno_case{ENODEV, 2, true},
                                         errno_case{ETIMEDOUT, 2, true}, errno_case{ENODATA, 4, false},
                                         errno_case{EMEDIUMTYPE, 7, true}, errno_case{EIO, 11, true},
                                         errno_case{EACCES, 12, false}, errno_case{EINVAL, 12, false}));

TEST(read_buffer, is_aligned_for_direct_io_even_when_empty)
{
    // Zero bytes must still yield a buffer that can be released. The largest size, 51200, fits in
    // the 16 bits of the cast, whose limit is 65535.
    for (int bytes : {0, 512, 51200}) {
        void *buffer = obtain_buffer(static_cast<std::uint16_t>(bytes));
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 4096, 0u);
        release_buffer(buffer);
    }
}

} // namespace
