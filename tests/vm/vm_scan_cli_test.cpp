// cf --scan itself inside the QEMU guest, on the kernel's own drivers: a
// good 720 KB disk scanned twice on the stock floppy driver and on raw
// commands reaches every sector of the disk each pass, a 720 KB disk read
// through the 1.44 MB node and a USB disk under blkdebug get maps that name
// their failing sectors.
#include "guest_vm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct scanned {
    int status = -1;
    std::map<long, int> failing; // sector: its last code
    long read_every_pass = 0;    // sectors read on every pass
    long done = -1;
    std::string text;            // the map and the summary, for messages
};

// Runs cf --scan in the guest with its map in /tmp/map and reads the map back.
scanned scan(guest_vm &vm, const std::string &args)
{
    scanned s;
    std::string rc = vm.sh("rm -f /tmp/map; cf " + args + " --map /tmp/map </dev/null >/dev/null 2>/tmp/scan.err; "
                           "echo $?", nullptr, std::chrono::seconds(300));
    s.status = std::atoi(rc.c_str());
    s.text = vm.sh("cat /tmp/map; cat /tmp/scan.err");
    std::istringstream lines(vm.sh("cat /tmp/map"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        if (line.rfind("done: ", 0) == 0) {
            s.done = std::atol(line.c_str() + 6);
            continue;
        }
        if (line.empty() || line[0] < '0' || line[0] > '9')
            continue;
        long first, count, read, soft, failed, unknown;
        std::string code;
        words >> first >> count >> read >> soft >> failed >> code >> unknown;
        if (failed > 0)
            for (long i = first; i < first + count; ++i)
                s.failing[i] = code == "-" ? -1 : std::atoi(code.c_str());
        else if (read == s.done)
            s.read_every_pass += count;
    }
    return s;
}

constexpr int read_fault = 11;

class guest_scan : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = guest_vm::why_not(); !why.empty())
            GTEST_SKIP() << why;
    }
    image_dir images_;
};

class floppy_guest_scan : public guest_scan, public testing::WithParamInterface<bool> {};

TEST_P(floppy_guest_scan, two_passes_over_a_good_720_kb_disk_read_every_sector_from_the_disk_each_pass)
{
    bool raw = GetParam();
    guest_vm vm({images_.make("dd.img", 720), raw, {}, {}});
    // The driver learns the disk's format with reads of its own, not counted.
    scanned learnt = scan(vm, "-a /dev/fd0 --scan A:0+9");
    ASSERT_EQ(learnt.status, 0) << learnt.text;
    std::size_t before = vm.floppy_reads().size();
    scanned s = scan(vm, "-a /dev/fd0 --scan A --passes 2");
    std::vector<long> all = vm.floppy_reads();
    EXPECT_EQ(s.status, 0) << s.text;
    EXPECT_EQ(s.done, 2) << s.text;
    EXPECT_EQ(s.read_every_pass, 1440) << s.text;
    EXPECT_NE(s.text.find("geometry: 80x2x9\n"), std::string::npos) << s.text;
    std::map<long, long> times;
    for (std::size_t i = before; i < all.size(); ++i)
        ++times[all[i]];
    ASSERT_EQ(times.size(), 1440u) << "every sector of the disk reached";
    for (const auto &[sector, n] : times) {
        // Raw commands read each track exactly; the driver may read on to its cylinder's end.
        if (raw)
            EXPECT_EQ(n, 2) << sector;
        else
            EXPECT_GE(n, 2) << sector;
    }
    std::printf("[ measured ] %s path: cf --scan traced %zu sector reads for 2 passes of 1440\n",
                raw ? "raw" : "stock", all.size() - before);
}

TEST_P(floppy_guest_scan, a_720_kb_disk_through_the_1440_kb_node_gets_a_map_naming_its_failing_sectors)
{
    bool raw = GetParam();
    guest_vm vm({images_.make("dd.img", 720), raw, {}, {}});
    scanned s = scan(vm, "-a /dev/fd0u1440 --scan A:0+36");
    EXPECT_EQ(s.status & 1, 1) << s.text;
    EXPECT_EQ(s.done, 1) << s.text;
    EXPECT_EQ(static_cast<long>(s.failing.size()) + s.read_every_pass, 36) << "every sector judged\n" << s.text;
    if (raw) {
        EXPECT_EQ(s.failing.size(), 36u) << "no sector reads at the other data rate\n" << s.text;
    } else {
        // The first track's Read faults are the medium's: each is named.
        for (long sector = 0; sector < 9; ++sector)
            EXPECT_EQ(s.failing.count(sector) ? s.failing[sector] & 0xFF : -2, read_fault) << sector << "\n" << s.text;
        std::printf("[ measured ] stock path, 720 KB as 1.44 MB: %zu of 36 sectors failed\n", s.failing.size());
    }
}

INSTANTIATE_TEST_SUITE_P(modules, floppy_guest_scan, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &module) { return module.param ? "rawcmd" : "stock"; });

TEST_F(guest_scan, a_usb_disk_under_blkdebug_gets_a_map_naming_its_failing_blocks)
{
    std::string rules = images_.path_ + "/rules.conf";
    std::ofstream(rules) << "[inject-error]\nevent = \"read_aio\"\nerrno = \"61\"\nsector = \"200\"\n"
                         << "[inject-error]\nevent = \"read_aio\"\nerrno = \"61\"\nsector = \"2000\"\n";
    guest_vm vm({{}, false, images_.make("usb.img", 1440), rules});
    vm.sh("while [ ! -e /dev/sda ]; do usleep 20000; done");
    scanned s = scan(vm, "-a /dev/sda --scan A --passes 2");
    EXPECT_EQ(s.status & 1, 1) << s.text;
    EXPECT_EQ(s.done, 2) << s.text;
    std::vector<long> failing;
    for (const auto &[sector, code] : s.failing)
        failing.push_back(sector);
    EXPECT_EQ(failing, (std::vector<long>{200, 2000})) << s.text;
    EXPECT_EQ(s.read_every_pass, 2880 - 2) << s.text;
}

TEST_F(guest_scan, a_usb_disk_unplugged_mid_scan_shows_not_ready_and_a_key_saves_the_map)
{
    guest_vm vm({{}, false, images_.make("usb.img", 1440), {}});
    vm.sh("while [ ! -e /dev/sda ]; do usleep 20000; done");
    vm.start_cf("-a /dev/sda --scan A --for 1h --map /tmp/map --terminal vt52");
    ASSERT_TRUE(vm.wait_for([&](const std::string &) { return vm.sh("grep -c '^done: [1-9]' /tmp/map") == "1\n"; }))
        << vm.cf_stderr();
    vm.qmp("device_del", std::string("{\"id\": \"") + usb_device_id + "\"}");
    vm.sh("while [ -e /dev/sda ]; do usleep 20000; done");
    ASSERT_TRUE(vm.wait_for([](const std::string &o) { return o.find("Drive not ready") != std::string::npos; }))
        << vm.cf_stderr();
    std::string waiting = vm.sh("grep '^done: ' /tmp/map");
    vm.keys("x");
    EXPECT_EQ(vm.wait_cf(), 0) << vm.cf_stderr();
    EXPECT_EQ(vm.sh("grep '^done: ' /tmp/map"), waiting) << "no pass ended while the disk was gone";
    EXPECT_EQ(vm.sh("head -n 1 /tmp/map"), "cf map 1\n");
    EXPECT_EQ(vm.cf_stderr().find("medium changed"), std::string::npos) << vm.cf_stderr();
}

} // namespace
