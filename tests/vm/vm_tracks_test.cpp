// cf --scan --tracks inside the QEMU guest, on the floppy driver's stock
// path and its raw commands: a good 720 KB disk finds all its sectors on
// every read of the listed tracks, each read reaching the disk; read
// through the 1.44 MB node, the sectors it loses with the error that tells
// why; and one cylinder alone left for its neighbour between two reads.
#include "guest_vm.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;

std::vector<json> track_reads(const std::string &log)
{
    std::vector<json> reads;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        json event = json::parse(line, nullptr, false);
        if (!event.is_discarded() && event.value("event", "") == "scan_track")
            reads.push_back(event);
    }
    return reads;
}

class floppy_tracks_vm : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        std::string why = guest_vm::why_not();
        if (!why.empty())
            GTEST_SKIP() << why;
    }
    image_dir images_;
};

TEST_P(floppy_tracks_vm, a_good_720_kb_disk_finds_9_of_9_on_every_read_and_as_1440_kb_loses_its_ids)
{
    const bool raw = GetParam();
    guest_vm vm({images_.make("dd.img", 720), raw, {}, {}});
    const int rounds = 3;
    // The driver learns the disk's format on a first read, which is not counted here.
    vm.sh("cf -a /dev/fd0 --scan A --tracks 1 --head 0 --quiet </dev/null >/dev/null 2>&1");
    std::size_t before = vm.floppy_reads().size();
    int status = -1;
    vm.sh("cf -a /dev/fd0 --scan A --tracks 0,40,79 --passes " + std::to_string(rounds) +
              " --log /tmp/good.jsonl </dev/null >/dev/null 2>/tmp/good.err",
          &status);
    std::vector<long> traced = vm.floppy_reads();
    EXPECT_EQ(status, 0) << vm.sh("cat /tmp/good.err");
    std::vector<json> reads = track_reads(vm.sh("cat /tmp/good.jsonl"));
    ASSERT_EQ(reads.size(), static_cast<std::size_t>(rounds * 6)) << vm.sh("cat /tmp/good.jsonl");
    const int order[][2] = {{0, 0}, {0, 1}, {40, 0}, {40, 1}, {79, 0}, {79, 1}};
    for (std::size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i]["cylinder"], order[i % 6][0]) << i;
        EXPECT_EQ(reads[i]["head"], order[i % 6][1]) << i;
        EXPECT_EQ(reads[i]["found"], 9) << reads[i].dump();
        EXPECT_EQ(reads[i]["sectors"], 9) << reads[i].dump();
    }
    // Each read reached the disk: every sector of the listed tracks read from
    // the image at least once a round, and nothing of the tracks between.
    std::map<long, int> times;
    for (std::size_t i = before; i < traced.size(); ++i)
        ++times[traced[i]];
    for (long track_first : {0L, 9L, 720L, 729L, 1422L, 1431L})
        for (long s = track_first; s < track_first + 9; ++s)
            EXPECT_GE(times[s], rounds) << "sector " << s;
    for (const auto &[sector, n] : times)
        EXPECT_TRUE(sector < 18 || (sector >= 720 && sector < 738) || sector >= 1422) << "sector " << sector;
    std::printf("[ measured ] %s path: %zu sectors traced for %d rounds of 3 cylinders\n", raw ? "raw" : "stock",
                traced.size() - before, rounds);

    // At the 1.44 MB format's data rate no sector of the disk is found.
    vm.sh("cf -a /dev/fd0u1440 --scan A --tracks 0,40,79 --log /tmp/other.jsonl </dev/null >/dev/null "
          "2>/tmp/other.err",
          &status);
    EXPECT_EQ(status, 1) << vm.sh("cat /tmp/other.err");
    reads = track_reads(vm.sh("cat /tmp/other.jsonl"));
    ASSERT_EQ(reads.size(), 6u) << vm.sh("cat /tmp/other.jsonl");
    // IDs 1 to 9 have no address mark at that rate: General failure on the
    // raw path, Read fault on the stock driver.  Past them the raw commands
    // find no sector with the ID; the stock driver, reading on sector by
    // sector, reads what QEMU's controller serves there (measured).
    std::vector<int> lost_codes = raw ? std::vector<int>{12, 12, 12, 12, 12, 12, 12, 12, 12, 8, 8, 8, 8, 8, 8, 8, 8, 8}
                                      : std::vector<int>{11, 11, 11, 11, 11, 11, 11, 11, 11};
    for (const json &read : reads) {
        EXPECT_EQ(read["sectors"], 18) << read.dump();
        EXPECT_EQ(read["found"], 18 - static_cast<int>(lost_codes.size())) << read.dump();
        EXPECT_EQ(read["lost_codes"].get<std::vector<int>>(), lost_codes) << read.dump();
        std::vector<int> ids = read["lost"].get<std::vector<int>>();
        ASSERT_FALSE(ids.empty()) << read.dump();
        EXPECT_EQ(ids.front(), 1) << read.dump();
        EXPECT_EQ(ids.back(), static_cast<int>(lost_codes.size())) << read.dump();
    }
    std::printf("[ measured ] %s path, 720 KB as 1.44 MB: %d of 18 found on each read\n", raw ? "raw" : "stock",
                reads.front()["found"].get<int>());
}

TEST_P(floppy_tracks_vm, one_cylinder_alone_is_left_for_its_neighbour_between_two_reads)
{
    guest_vm vm({images_.make("dd.img", 720), GetParam(), {}, {}});
    vm.sh("cf -a /dev/fd0 --scan A --tracks 1 --head 0 --quiet </dev/null >/dev/null 2>&1");
    std::size_t before = vm.floppy_reads().size();
    int status = -1;
    vm.sh("cf -a /dev/fd0 --scan A --tracks 40 --head 0 --passes 3 --quiet </dev/null >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    std::vector<long> traced = vm.floppy_reads();
    // Sector 720 is C40 H0's first, 738 C41 H0's: the head goes to 41 and back.
    std::vector<char> visits;
    for (std::size_t i = before; i < traced.size(); ++i)
        if (traced[i] == 720 || traced[i] == 738)
            visits.push_back(traced[i] == 720 ? '0' : '1');
    std::string order(visits.begin(), visits.end());
    EXPECT_EQ(order, "01010") << "sector 720 as 0, 738 as 1";
}

INSTANTIATE_TEST_SUITE_P(modules, floppy_tracks_vm, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &module) { return module.param ? "rawcmd" : "stock"; });

} // namespace
