// The scan's reads inside the QEMU guest, through scanprobe (scan_probe.cpp):
// on the floppy driver's stock path and its raw commands every pass reaches
// the disk, sectors past the disk's end and a disk read in another format
// are named one by one, and a USB disk's failing blocks are named.
#include "guest_vm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What scanprobe printed: each pass's failed sectors with their codes, and
// the sectors it read at the first try.
struct probed {
    std::string medium;
    std::vector<std::map<long, unsigned>> failed; // a pass each
    std::vector<long> first_try;
    std::set<long> other; // soft, unknown or unjudged
    std::string end;      // "refused ..." or "end ..."; "" when every pass ran
    std::string text;
};

probed probe(guest_vm &vm, const std::string &args)
{
    probed p;
    p.text = vm.sh("scanprobe " + args);
    std::istringstream lines(p.text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "medium") {
            p.medium = line.substr(7);
        } else if (word == "pass") {
            p.failed.emplace_back();
        } else if (word == "failed" && !p.failed.empty()) {
            long sector;
            unsigned code;
            words >> sector >> code;
            p.failed.back()[sector] = code;
        } else if (word == "read") {
            long n;
            words >> n;
            p.first_try.push_back(n);
        } else if (word == "soft" || word == "unknown" || word == "unjudged") {
            long sector;
            words >> sector;
            p.other.insert(sector);
        } else if (word == "refused" || word == "end") {
            p.end = line;
        }
    }
    return p;
}

std::map<long, unsigned> each_of(long from, long to, unsigned code)
{
    std::map<long, unsigned> m;
    for (long s = from; s < to; ++s)
        m[s] = code;
    return m;
}

// The low byte of a code: the DOS error, without the controller's status.
std::map<long, unsigned> dos_errors(std::map<long, unsigned> failed)
{
    for (auto &[sector, code] : failed)
        code &= 0xFF;
    return failed;
}

constexpr unsigned sector_not_found = 8, read_fault = 11;

template <typename Base = testing::Test>
class scan_guest_test : public Base {
protected:
    void SetUp() override
    {
        std::string why = guest_vm::why_not();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    image_dir images_;
};

class floppy_scan_vm : public scan_guest_test<testing::TestWithParam<bool>> {};

TEST_P(floppy_scan_vm, every_pass_over_a_720_kb_disk_reads_each_sector_from_the_disk)
{
    bool raw = GetParam();
    guest_vm vm({images_.make("dd.img", 720), raw, {}, {}});
    probed opened = probe(vm, "/dev/fd0 0"); // the driver learns the disk's format
    ASSERT_EQ(opened.medium, "1440 80x2x9 512") << opened.text;
    const int passes = 2;
    std::size_t before = vm.floppy_reads().size();
    probed p = probe(vm, "/dev/fd0 " + std::to_string(passes));
    std::vector<long> all = vm.floppy_reads();
    ASSERT_EQ(p.end, "") << p.text;
    ASSERT_EQ(p.failed.size(), static_cast<std::size_t>(passes)) << p.text;
    for (int pass = 0; pass < passes; ++pass) {
        EXPECT_TRUE(p.failed[static_cast<std::size_t>(pass)].empty()) << p.text;
        EXPECT_EQ(p.first_try[static_cast<std::size_t>(pass)], 1440) << p.text;
    }
    std::map<long, long> times;
    for (std::size_t i = before; i < all.size(); ++i)
        ++times[all[i]];
    ASSERT_EQ(times.size(), 1440u) << "every sector of the disk reached";
    for (const auto &[sector, n] : times) {
        // The raw commands read exactly each track; the driver reads on to
        // the end of its cylinder, so head 0's track may be read twice.
        if (raw) {
            EXPECT_EQ(n, passes) << sector;
        } else {
            EXPECT_GE(n, passes) << sector;
        }
    }
    if (raw) {
        EXPECT_EQ(all.size() - before, 1440u * passes);
    }
    std::printf("[ measured ] %s path: %zu sectors traced for %d passes of 1440\n", raw ? "raw" : "stock",
                all.size() - before, passes);
}

TEST_P(floppy_scan_vm, a_run_past_the_end_and_a_720_kb_disk_read_as_1440_kb_are_named_sector_by_sector)
{
    guest_vm vm({images_.make("dd.img", 720), GetParam(), {}, {}});
    probed past = probe(vm, "/dev/fd0 1 1430 20");
    ASSERT_EQ(past.end, "") << past.text;
    ASSERT_EQ(past.failed.size(), 1u) << past.text;
    EXPECT_EQ(dos_errors(past.failed[0]), each_of(1440, 1450, sector_not_found)) << past.text;
    EXPECT_EQ(past.first_try[0], 10) << past.text;

    // In the 1.44 MB format every sector of the first cylinder is judged on
    // its own: on the raw path none reads at the other data rate; the stock
    // driver's Read faults no longer end the pass, and each names its sector.
    probed other = probe(vm, "/dev/fd0u1440 1 0 36");
    ASSERT_EQ(other.medium, "2880 80x2x18 512") << other.text;
    ASSERT_EQ(other.end, "") << other.text;
    ASSERT_EQ(other.failed.size(), 1u) << other.text;
    EXPECT_EQ(other.failed[0].size() + static_cast<std::size_t>(other.first_try[0]) + other.other.size(), 36u)
        << other.text;
    if (GetParam()) {
        EXPECT_EQ(other.failed[0].size(), 36u) << other.text;
    } else {
        std::map<long, unsigned> first_track = dos_errors(other.failed[0]);
        first_track.erase(first_track.lower_bound(9), first_track.end());
        EXPECT_EQ(first_track, each_of(0, 9, read_fault)) << other.text;
        std::printf("[ measured ] stock path, 720 KB as 1.44 MB: %zu of 36 sectors failed\n", other.failed[0].size());
    }
}

TEST_P(floppy_scan_vm, an_empty_drive_is_refused_as_not_ready)
{
    guest_vm vm({{}, GetParam(), {}, {}});
    probed p = probe(vm, "/dev/fd0 1");
    EXPECT_NE(p.end.find("(not ready)"), std::string::npos) << p.text;
}

INSTANTIATE_TEST_SUITE_P(modules, floppy_scan_vm, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &module) { return module.param ? "rawcmd" : "stock"; });

class usb_scan_vm : public scan_guest_test<testing::TestWithParam<unsigned>> {};

TEST_P(usb_scan_vm, a_usb_disk_under_blkdebug_names_its_failing_blocks)
{
    unsigned block = GetParam(), per_block = block / 512;
    std::string rules = images_.path_ + "/rules.conf";
    std::ofstream(rules) << "[inject-error]\nevent = \"read_aio\"\nerrno = \"61\"\nsector = \"200\"\n"
                         << "[inject-error]\nevent = \"read_aio\"\nerrno = \"61\"\nsector = \"2000\"\n";
    vm_media media{{}, false, images_.make("usb.img", 1440), rules};
    media.usb_block_size = block;
    guest_vm vm(media);
    vm.sh("while [ ! -e /dev/sda ]; do usleep 20000; done");
    probed p = probe(vm, "/dev/sda 2");
    ASSERT_EQ(p.end, "") << p.text;
    ASSERT_EQ(p.failed.size(), 2u) << p.text;
    std::map<long, unsigned> expected = each_of(200, 200 + per_block, 0);
    for (long s = 2000; s < 2000 + static_cast<long>(per_block); ++s)
        expected[s] = 0;
    for (const std::map<long, unsigned> &failed : p.failed) {
        std::map<long, unsigned> named;
        for (const auto &[sector, code] : failed)
            named[sector] = 0;
        EXPECT_EQ(named, expected) << p.text;
    }
}

INSTANTIATE_TEST_SUITE_P(blocks, usb_scan_vm, testing::Values(512u, 4096u),
                         [](const testing::TestParamInfo<unsigned> &size) {
                             return std::to_string(size.param) + "_bytes";
                         });

} // namespace
