/*
 * Checks how a number and a device number are taken out of sysfs text, without touching the real
 * sysfs. The first suite swaps open, close and pread in the shared `device` table for fakes that
 * serve attribute_text, so a row's text goes in through SetUp and comes back as the answer of
 * sysfs::size. The second hands its text straight to sysfs::device_number_in and needs no fakes.
 * In both, an empty optional is the answer expected for text that must be refused.
 */
#include "drives/device_calls.h"
#include "drives/sysfs_attributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <sys/sysmacros.h>

namespace {

using namespace linux_layer;

// The one attribute this machine's sysfs is made to hold: the size of /dev/sdb4.
const char *const size_attribute = "/sys/dev/block/8:20/size";
std::string attribute_text;

int attribute_open(const char *path, int)
{
    // Any other path fails as a missing file, so a wrong path built from 8:20 turns the rows that
    // expect a number red.
    if (std::string(path) != size_attribute) {
        errno = ENOENT;
        return -1;
    }
    return 100;
}
int attribute_close(int) { return 0; }
// As sysfs answers: the attribute from `offset`, as much of it as the buffer holds.
ssize_t attribute_pread(int, void *into, std::size_t length, off_t offset)
{
    // substr throws when it starts past the end, hence the min: for "1000\n" an offset of 5 or
    // more leaves an empty rest, and the read returns 0, the end of the file.
    std::string rest = attribute_text.substr(std::min(attribute_text.size(), static_cast<std::size_t>(offset)));
    std::size_t n = std::min(length, rest.size());
    std::memcpy(into, rest.data(), n);
    return static_cast<ssize_t>(n);
}

struct number_case {
    const char *name;
    std::string text;
    std::optional<std::uint64_t> value;
};

class sysfs_number : public testing::TestWithParam<number_case> {
protected:
    void SetUp() override
    {
        device = real_device_calls;
        device.open = attribute_open;
        device.close = attribute_close;
        device.pread = attribute_pread;
        attribute_text = GetParam().text;
    }
    // The table outlives the test, so the fakes must not stay in it for the next one.
    void TearDown() override { device = real_device_calls; }
};

TEST_P(sysfs_number, is_taken_only_from_an_attribute_that_holds_it_alone)
{
    EXPECT_EQ(sysfs::size(makedev(8, 20)), GetParam().value);
}

const number_case number_cases[] = {
    {"with_its_newline", "1000\n", 1000},
    {"without_a_newline", "1000", 1000},
    {"largest_of_64_bits", "18446744073709551615\n", UINT64_MAX},
    {"past_64_bits", "18446744073709551616\n", std::nullopt},
    {"empty", "", std::nullopt},
    {"signed", "-1\n", std::nullopt},
    {"after_a_space", " 1000\n", std::nullopt},
    {"followed_by_text", "1000 sectors\n", std::nullopt},
    {"followed_by_a_second_line", "1000\n2000\n", std::nullopt},
    // Cut short where the read ends, its leading zeros would read as 0.
    {"longer_than_a_page", std::string(5000, '0') + "7\n", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(cases, sysfs_number, testing::ValuesIn(number_cases),
                         [](const auto &row) { return std::string(row.param.name); });

struct device_number_case {
    const char *name;
    const char *text;
    std::optional<dev_t> number;
};

class device_number_text : public testing::TestWithParam<device_number_case> {};

TEST_P(device_number_text, is_major_colon_minor_and_nothing_more)
{
    EXPECT_EQ(sysfs::device_number_in(GetParam().text), GetParam().number);
}

// 4294967296 is 2^32: cut to 32 bits it would become 0 and pass for a valid number.
const device_number_case device_number_cases[] = {
    {"attribute", "7:3\n", makedev(7, 3)},
    {"mount_table_field", "259:12", makedev(259, 12)},
    {"no_minor", "7:\n", std::nullopt},
    {"no_major", ":3\n", std::nullopt},
    {"no_colon", "7\n", std::nullopt},
    {"followed_by_text", "7:3x\n", std::nullopt},
    {"major_past_32_bits", "4294967296:0\n", std::nullopt},
    {"minor_past_32_bits", "0:4294967296\n", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(cases, device_number_text, testing::ValuesIn(device_number_cases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
