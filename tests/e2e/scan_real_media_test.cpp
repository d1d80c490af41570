// The real cf --scan on real media: image files and loop devices of 512-byte
// and 4 KiB blocks, healthy or served through FUSE with sectors that fail
// with the kernel's own errors.  The map, the summary and the log name the
// failing sectors and no other; a scan stopped by SIGTERM and resumed ends
// as an unbroken one; a map of another disk or range is refused.  Loop
// devices need root; those cases skip, saying why, without them.
#include "bare_process.h"
#include "e2e_support.h"
#include "faulty_image.h"

#include "platform/shared/dos_codes.h"
#include "reports/scan_map.h"
#include "support/child_process.h"
#include "support/run_log.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace linux_layer;

scan_map map_in(const std::string &path)
{
    parsed_scan_map parsed = parse_scan_map(read_file(path));
    EXPECT_EQ(parsed.trouble.why, "") << read_file(path);
    return parsed.map;
}

// The failing sectors of a map with their last codes; every other sector must have read on every pass.
std::map<std::uint64_t, std::uint16_t> failing_in(const scan_map &map)
{
    std::map<std::uint64_t, std::uint16_t> failing;
    for (const scan_extent &e : map.extents) {
        for (std::uint64_t s = e.first; s < e.first + e.count && e.failed > 0; ++s)
            failing[s] = static_cast<std::uint16_t>(e.last_code);
        if (e.failed == 0)
            EXPECT_EQ(e.read, map.done) << e.first << "+" << e.count;
        else
            EXPECT_EQ(e.failed, map.done) << e.first << "+" << e.count << " fails on every read";
    }
    return failing;
}

// An image whose sectors each begin with their own number plus `offset`,
// so that no two are alike (and sector 0 is not all zeros unless offset is 0).
void write_numbered(const std::string &path, std::uint64_t sectors, std::uint64_t offset = 0)
{
    std::vector<char> bytes(sectors * 512, 0);
    for (std::uint64_t s = 0; s < sectors; ++s) {
        std::uint64_t number = s + offset;
        std::memcpy(&bytes[s * 512], &number, sizeof number);
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

constexpr std::uint64_t disk_sectors = 65536; // 32 MiB

// An image served through FUSE in which sectors 100 and 9000 fail with EIO
// and 4321 with ENODATA on every read, the last sector of a 4 KiB block
// among them.
class failing_image : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::string missing = faulty_image_missing(); !missing.empty())
            GTEST_SKIP() << missing;
        write_numbered(image_.file("disk.img"), disk_sectors, 1);
        served_.emplace(image_.file("disk.img"),
                        std::vector<std::string>{byte_range(100) + ":always:EIO", byte_range(4321) + ":always:ENODATA",
                                                 byte_range(9000) + ":always:EIO"});
        ASSERT_TRUE(served_->up()) << "the FUSE server did not come up";
    }
    void TearDown() override
    {
        for (const std::string &loop : loops_)
            run_command("losetup -d " + loop);
        served_.reset(); // after the loop devices over it
    }
    std::string served_image() const { return served_->path(); }
    std::string loop_of_image(unsigned block)
    {
        std::string loop = attach_loop_device(served_image(), "--read-only --direct-io=on --sector-size " +
                                                                  std::to_string(block));
        if (!loop.empty())
            loops_.push_back(loop);
        return loop;
    }

    scratch_dir image_, out_;
    std::optional<faulty_image> served_;
    std::vector<std::string> loops_;
};

// The failing sectors, each block of `block` bytes holding one failing as a whole.
std::map<std::uint64_t, std::uint16_t> failing_blocks(unsigned block)
{
    std::map<std::uint64_t, std::uint16_t> failing;
    std::uint64_t per = block / 512;
    for (auto [sector, code] : {std::pair<std::uint64_t, std::uint16_t>{100, dos::read_fault},
                                {4321, dos::data_error}, {9000, dos::read_fault}})
        for (std::uint64_t s = sector / per * per; s < (sector / per + 1) * per; ++s)
            failing[s] = code;
    return failing;
}

TEST_F(failing_image, map_summary_and_log_name_exactly_the_failing_sectors_as_a_file_and_through_loop_devices)
{
    struct medium {
        std::string path;
        unsigned block;
    };
    std::vector<medium> media = {{served_image(), 512}};
    if (loop_devices_available())
        for (unsigned block : {512u, 4096u}) {
            std::string loop = loop_of_image(block);
            ASSERT_NE(loop, "");
            media.push_back({loop, block});
        }
    for (const medium &m : media) {
        SCOPED_TRACE(m.path + " of " + std::to_string(m.block) + "-byte blocks");
        std::string map = out_.file("map"), log = out_.file("log");
        unlink(map.c_str());
        unlink(log.c_str());
        finished_run run = run_cf(out_, "-a " + m.path + " --scan A --passes 2 --map " + map + " --log " + log);
        EXPECT_EQ(run.status, 1) << run.err;
        std::map<std::uint64_t, std::uint16_t> expected = failing_blocks(m.block);
        scan_map scanned = map_in(map);
        EXPECT_EQ(scanned.done, 2u);
        EXPECT_EQ(scanned.count, disk_sectors);
        EXPECT_EQ(failing_in(scanned), expected);

        std::string failed = std::to_string(expected.size());
        EXPECT_NE(run.err.find("cf: " + std::to_string(disk_sectors - expected.size()) + " read, 0 soft, " + failed +
                               " failed\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("cf: worst regions:\ncf:   0+2048: " + std::to_string(expected.size() / 3) +
                               " failed every pass"), std::string::npos) << run.err;

        std::vector<log_event> events = read_log_events(log);
        ASSERT_FALSE(events.empty());
        const log_event &stop = events.back();
        EXPECT_EQ(stop["event"], "scan_stop");
        EXPECT_EQ(stop["failed"], expected.size());
        std::map<std::uint64_t, std::uint16_t> logged;
        for (const auto &run_of : stop["failing"]) {
            EXPECT_EQ(run_of[2], 2) << "failed on both passes";
            for (std::uint64_t s = run_of[0].get<std::uint64_t>(); s < run_of[0].get<std::uint64_t>() +
                                                                       run_of[1].get<std::uint64_t>(); ++s)
                logged[s] = static_cast<std::uint16_t>(run_of[3].get<std::uint64_t>());
        }
        EXPECT_EQ(logged, expected);
        std::map<std::uint64_t, std::uint16_t> named;
        for (const log_event &outcome : events_of(events, "scan_outcome"))
            for (const auto &sector : outcome["failed_sectors"])
                named[sector.get<std::uint64_t>()] = 0;
        for (const auto &[sector, code] : named)
            EXPECT_EQ(expected.count(sector), 1u) << sector << " named as failed in an outcome";
    }
    if (!loop_devices_available())
        GTEST_SKIP() << "no loop devices here: scanned as an image file only";
}

// Waits until the map file holds `text`.
bool map_shows(const std::string &path, const std::string &text)
{
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
        if (read_file(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

TEST_F(failing_image, stopped_by_sigterm_in_its_second_pass_and_resumed_ends_as_an_unbroken_scan)
{
    std::string args = "-a " + served_image() + " --scan A --passes 3 --map ";
    finished_run unbroken = run_cf(out_, args + out_.file("unbroken"));
    ASSERT_EQ(unbroken.status, 1) << unbroken.err;

    bare_process cf(cf_binary, {"-a", served_image(), "--scan", "A", "--passes", "3", "--map", out_.file("stopped")},
                    {false, "", out_.file("stopped_err")});
    ASSERT_TRUE(map_shows(out_.file("stopped"), "\ndone: 1\n")) << read_file(out_.file("stopped_err"));
    kill(cf.pid(), SIGTERM);
    int status = cf.wait_exit(20s);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    scan_map stopped = map_in(out_.file("stopped"));
    if (stopped.done != 1)
        GTEST_SKIP() << "the second pass ended before the signal came: " << stopped.done << " passes done";
    EXPECT_EQ(stopped.pass, 2u);

    finished_run resumed = run_cf(out_, "-a " + served_image() + " --scan A --map " + out_.file("stopped"));
    EXPECT_EQ(resumed.status, 1) << resumed.err;
    EXPECT_EQ(read_file(out_.file("stopped")), read_file(out_.file("unbroken")));
}

TEST(scan_on_real_media, a_map_of_another_disk_or_range_is_refused_in_one_line_and_kept)
{
    scratch_dir dir;
    write_numbered(dir.file("disk.img"), 4096, 1);
    write_numbered(dir.file("other.img"), 4096, 2); // the same size, another sector 0
    write_numbered(dir.file("bigger.img"), 4104, 1);
    ASSERT_EQ(run_cf(dir, "-a " + dir.file("disk.img") + " --scan A --map " + dir.file("map")).status, 0);
    std::string before = read_file(dir.file("map"));
    EXPECT_EQ(before.find("\nsector0: none\n"), std::string::npos) << "a real image's sector 0 is known";
    struct {
        std::string args, reason;
    } cases[] = {
        {"-a " + dir.file("other.img") + " --scan A", "made for another disk: its sector 0 differs"},
        {"-a " + dir.file("bigger.img") + " --scan A", "made for a medium of 4096 sectors, not 4104"},
        {"-a " + dir.file("disk.img") + " --scan A:8+100", "made for the range 0+4096, not 8+100"},
    };
    for (const auto &c : cases) {
        finished_run run = run_cf(dir, c.args + " --passes 2 --map " + dir.file("map"));
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.err, "cf: --map " + dir.file("map") + ": " + c.reason + "\n");
        EXPECT_EQ(read_file(dir.file("map")), before);
    }
    // The same disk copied elsewhere is the same medium: the map takes its second pass.
    run_command("cp " + dir.file("disk.img") + " " + dir.file("copy.img"));
    EXPECT_EQ(run_cf(dir, "-a " + dir.file("copy.img") + " --scan A --passes 2 --map " + dir.file("map")).status, 0);
    EXPECT_EQ(map_in(dir.file("map")).done, 2u);
    // Fewer passes than it has done leave it finished as it is.
    std::string finished = read_file(dir.file("map"));
    finished_run fewer = run_cf(dir, "-a " + dir.file("disk.img") + " --scan A --passes 1 --map " + dir.file("map"));
    EXPECT_EQ(fewer.status, 0);
    EXPECT_NE(fewer.err.find("cf: scanned A: sectors 0 to 4095, 2 passes of 2\n"), std::string::npos) << fewer.err;
    EXPECT_EQ(read_file(dir.file("map")), finished);
}

} // namespace
