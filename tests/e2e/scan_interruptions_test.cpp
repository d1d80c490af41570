// What can befall a real cf --scan midway that a sim: drive cannot do: an
// image taken away (the drive not ready: the scan waits within its limits
// and goes on when the same disk is back), replaced by another (a medium
// change: the scan stops, its map saved, with one line), a read failing
// for cf's own reasons (exit 3, the map saved), and the map's save every
// 30 s while a long pass goes on.
#include "bare_process.h"
#include "e2e_support.h"
#include "faulty_image.h"

#include "reports/scan_map.h"
#include "support/child_process.h"
#include "support/run_log.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace linux_layer;

// An image of `sectors` whose sectors begin with their number plus one, so that sector 0 is not all zeros.
void write_image(const std::string &path, std::uint64_t sectors)
{
    std::vector<char> bytes(sectors * 512, 0);
    for (std::uint64_t s = 0; s < sectors; ++s) {
        std::uint64_t number = s + 1;
        std::memcpy(&bytes[s * 512], &number, sizeof number);
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// The passes a map file says are done; -1 while it holds no map.
long done_in(const std::string &path)
{
    parsed_scan_map parsed = parse_scan_map(read_file(path));
    return parsed.trouble ? -1 : static_cast<long>(parsed.map.done);
}

bool until(const std::function<bool()> &holds, std::chrono::seconds limit = 20s)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (holds())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return holds();
}

// The image put in place again by a rename, as a whole.
void put_back(const std::string &copy, const std::string &path)
{
    run_command("cp " + copy + " " + path + ".new && mv " + path + ".new " + path);
}

class scan_of_an_image : public testing::Test {
protected:
    void SetUp() override
    {
        write_image(image_, 4096);
        run_command("cp " + image_ + " " + copy_);
    }
    std::unique_ptr<pty_session> scan(const std::vector<std::string> &more)
    {
        std::vector<std::string> args = {"--terminal", "ansi", "-a", image_, "--scan", "A", "--map", map_,
                                         "--log", log_};
        args.insert(args.end(), more.begin(), more.end());
        return std::make_unique<pty_session>("/bin/sh", [&] {
            std::vector<std::string> sh = {"-c", "exec \"$0\" \"$@\" 2>" + err_, cf_binary};
            sh.insert(sh.end(), args.begin(), args.end());
            return sh;
        }());
    }
    std::string stop_by() const
    {
        std::vector<log_event> stops = events_of(read_log_events(log_), "scan_stop");
        return stops.empty() ? "" : stops.back()["by"].get<std::string>();
    }

    scratch_dir dir_;
    std::string image_ = dir_.file("disk.img"), copy_ = dir_.file("copy.img"), map_ = dir_.file("map"),
                log_ = dir_.file("log"), err_ = dir_.file("err");
};

bool shows_not_ready(const screen_model &s)
{
    for (int row = 1; row <= 24; ++row)
        if (s.row(row).find("Drive not ready") != std::string::npos)
            return true;
    return false;
}

TEST_F(scan_of_an_image, taken_away_it_waits_not_ready_and_goes_on_when_the_same_disk_is_back)
{
    auto cf = scan({"--passes", "1000000"});
    ASSERT_TRUE(until([&] { return done_in(map_) >= 1; })) << read_file(err_);
    ASSERT_EQ(unlink(image_.c_str()), 0);
    ASSERT_TRUE(cf->wait_for(shows_not_ready)) << cf->screen().dump();
    // While it waits, no pass ends.
    long waiting = done_in(map_);
    ASSERT_TRUE(cf->wait_for(shows_not_ready));
    put_back(copy_, image_);
    EXPECT_TRUE(until([&] { return done_in(map_) >= waiting + 2; })) << read_file(err_);
    EXPECT_TRUE(cf->wait_for([](const screen_model &s) { return !shows_not_ready(s); }));
    cf->send("x");
    EXPECT_EQ(cf->wait_exit() >> 8, 0) << read_file(err_);
    EXPECT_EQ(stop_by(), "key");
    EXPECT_EQ(read_file(err_).find("medium changed"), std::string::npos) << read_file(err_);
}

TEST_F(scan_of_an_image, the_wait_for_a_drive_not_ready_counts_toward_for)
{
    auto cf = scan({"--for", "2s"});
    ASSERT_TRUE(until([&] { return done_in(map_) >= 1; })) << read_file(err_);
    ASSERT_EQ(unlink(image_.c_str()), 0);
    ASSERT_TRUE(cf->wait_for(shows_not_ready));
    // The image never comes back: the limit ends the scan all the same.
    EXPECT_EQ(cf->wait_exit(30s) >> 8, 0) << read_file(err_);
    EXPECT_EQ(stop_by(), "for");
    EXPECT_GE(done_in(map_), 1);
}

TEST_F(scan_of_an_image, replaced_by_one_of_another_size_stops_with_the_map_saved_and_one_line)
{
    auto cf = scan({"--passes", "1000000"});
    ASSERT_TRUE(until([&] { return done_in(map_) >= 1; })) << read_file(err_);
    write_image(dir_.file("other.img"), 2880);
    put_back(dir_.file("other.img"), image_);
    int status = cf->wait_exit(20s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the verdict of what was read";
    std::string err = read_file(err_);
    EXPECT_EQ(count_of(err, "the medium changed"), 1u) << err;
    EXPECT_NE(err.find("the medium changed: the scan stopped, its map saved\n"), std::string::npos) << err;
    EXPECT_EQ(stop_by(), "drive");
    parsed_scan_map saved = parse_scan_map(read_file(map_));
    ASSERT_FALSE(saved.trouble) << saved.trouble.why;
    EXPECT_EQ(saved.map.medium.sectors, 4096u) << "the map stays that of the disk it began on";
    EXPECT_GE(saved.map.done, 1u);
}

TEST(scan_interrupted, a_read_failing_for_cfs_own_reasons_ends_it_with_3_and_the_map_saved)
{
    if (std::string missing = faulty_image_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    scratch_dir dir;
    write_image(dir.file("disk.img"), 8192);
    // Reads of sector 5000 fail as though the system had run out of memory.
    faulty_image served(dir.file("disk.img"), {byte_range(5000) + ":always:ENOMEM"});
    ASSERT_TRUE(served.up()) << "the FUSE server did not come up";
    std::string command = "timeout -k 5 50 " + cf_binary + " -a " + served.path() + " --scan A --map " +
                          dir.file("map") + " </dev/null >/dev/null 2>" + dir.file("err");
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << read_file(dir.file("err"));
    EXPECT_NE(read_file(dir.file("err")).find("the scan stopped on cf's own failure: Cannot allocate memory\n"),
              std::string::npos) << read_file(dir.file("err"));
    parsed_scan_map saved = parse_scan_map(read_file(dir.file("map")));
    ASSERT_FALSE(saved.trouble) << saved.trouble.why;
    // The read that failed is not counted: the pass stands before it, its sectors unread.
    EXPECT_EQ(saved.map.done, 0u);
    EXPECT_EQ(saved.map.next, 4096u);
    EXPECT_NE(read_file(dir.file("map")).find("\n0 4096 1 0 0 - 1\n4096 4096 0 0 0 - 0\n"), std::string::npos)
        << read_file(dir.file("map"));
}

TEST(scan_interrupted, a_long_pass_saves_its_map_within_30_seconds)
{
    scratch_dir dir;
    // 160 tracks of 0.4 s: the first pass would end only after a minute.
    bare_process cf(cf_binary,
                    {"-a", "sim:sectors=2880,geometry=80x2x18,latency=400", "--scan", "A", "--map", dir.file("map")},
                    {false, "", dir.file("err")});
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(until([&] {
        parsed_scan_map saved = parse_scan_map(read_file(dir.file("map")));
        return !saved.trouble && saved.map.next > 0;
    }, 45s)) << read_file(dir.file("err"));
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_LT(waited, 40s);
    EXPECT_GT(waited, 25s) << "saved before it was due";
    parsed_scan_map saved = parse_scan_map(read_file(dir.file("map")));
    EXPECT_EQ(saved.map.done, 0u);
    EXPECT_EQ(saved.map.pass, 1u);
    EXPECT_EQ(saved.map.next % 18, 0u) << "a save sees the map between two reads";
    kill(cf.pid(), SIGTERM);
    int status = cf.wait_exit(20s);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

} // namespace
