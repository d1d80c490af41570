// Real I/O errors from the kernel: a loop device with direct I/O over an image
// served through FUSE, which fails reads of chosen sectors the way a worn disk
// does.  cf reads the loop device like any block device.
#include "e2e_support.h"
#include "faulty_image.h"
#include "support/child_process.h"
#include "support/run_log.h"
#include "traced_calls.h"

#include <algorithm>
#include <cerrno>
#include <regex>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Sectors 100 (ENODATA) and 300 (EIO) fail on every read, sector 200 on every other read (EIO).
class worn_disk : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::string missing = faulty_image_missing(); !missing.empty())
            GTEST_SKIP() << missing;
        if (!loop_devices_available())
            GTEST_SKIP() << "no loop devices here (they need root and /dev/loop-control)";
        served_.emplace(image_.path(), std::vector<std::string>{byte_range(100) + ":always:ENODATA",
                                                                 byte_range(200) + ":alternate:EIO",
                                                                 byte_range(300) + ":always:EIO"});
        ASSERT_TRUE(served_->up()) << "the FUSE server did not come up";
        std::string file = served_->path();
        device_ = attach_loop_device(file);
        ASSERT_NE(device_, "") << "no loop device over the FUSE image";
    }

    void TearDown() override
    {
        if (!device_.empty())
            run_command("losetup -d " + device_);
        served_.reset(); // after the loop device over it
    }

    // Starts cf on `path` (the loop device unless named) as drive B: with
    // the run FIRST, COUNT, and begins R; `options` go to cf too.
    std::unique_ptr<pty_session> read_run(int first, int count, const std::vector<std::string> &options = {},
                                          std::string path = "")
    {
        // The shell takes cf_binary as $0 and the rest as "$@", sends standard error to a file,
        // and is replaced by cf through exec, so the session's process is cf itself and the
        // terminal shows standard output alone.
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" 2>" + scratch_.file("err"), cf_binary, "--terminal",
                                         "vt52", "-b", path.empty() ? device_ : path};
        args.insert(args.end(), options.begin(), options.end());
        auto cf = std::make_unique<pty_session>("/bin/sh", args);
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(started(*cf));
        EXPECT_TRUE(enter_number(*cf, "S", std::to_string(first)));
        EXPECT_TRUE(enter_number(*cf, "N", std::to_string(count)));
        EXPECT_EQ(cf->screen().row(6), status_line(2, first, 0, count));
        // Taken before R is sent, so that passes_showing() counts the passes of this read from the
        // first one on.
        started_at_ = cf->output().size();
        cf->send("R");
        return cf;
    }

    // Counts in the raw output, because the screen holds only the latest outcome. An empty text
    // stands for the passes that read without error, which write 30 blanks.
    std::size_t passes_showing(const pty_session &cf, const std::string &text) const
    {
        return count_of(cf.output(), outcome_bytes(text), started_at_);
    }

    // The output is searched only from the point where the key is sent, so the prompts shown
    // before the read cannot satisfy the wait.
    void stop(pty_session &cf)
    {
        std::size_t from = cf.output().size();
        cf.send("x");
        ASSERT_TRUE(cf.wait_for_output("Enter Choice... ", from));
    }

    scratch_image image_{2400};
    scratch_dir scratch_;
    std::optional<faulty_image> served_;
    std::string device_;
    std::size_t started_at_ = 0;
};

TEST_F(worn_disk, good_run_keeps_row_21_blank_and_every_pass_reaches_the_device)
{
    long before = reads_completed(device_);
    auto cf = read_run(0, 50);
    ASSERT_TRUE(cf->wait_for([&](const screen_model &) { return passes_showing(*cf, "") >= 20; }));
    stop(*cf);
    std::size_t passes = passes_showing(*cf, "");
    EXPECT_EQ(cf->screen().row(21), "");
    // Each pass must have cost the device at least one completed read; passes answered from memory
    // would leave the counter behind.
    EXPECT_GE(reads_completed(device_) - before, static_cast<long>(passes));
}

struct failing_case {
    const char *name;
    int first, count;
    const char *text;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in testing::Test a second
// time beside worn_disk's.
class failing_run : public worn_disk, public testing::WithParamInterface<failing_case> {};

TEST_P(failing_run, every_pass_shows_the_kernel_error)
{
    auto cf = read_run(GetParam().first, GetParam().count);
    ASSERT_TRUE(cf->wait_for([&](const screen_model &) { return passes_showing(*cf, GetParam().text) >= 10; }))
        << cf->screen().dump();
    stop(*cf);
    EXPECT_EQ(passes_showing(*cf, ""), 0u);
    EXPECT_EQ(cf->screen().row(21), GetParam().text);
}

// The last case reads sectors 95 to 104, so the one bad sector 100 fails the whole pass although
// the other nine are good.
INSTANTIATE_TEST_SUITE_P(cases, failing_run,
                         testing::Values(failing_case{"medium_error_is_data_error", 100, 1, "Data error"},
                                         failing_case{"io_error_is_read_fault", 300, 1, "Read fault"},
                                         failing_case{"pass_spanning_good_and_bad_sectors_fails", 95, 10,
                                                      "Data error"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(worn_disk, sector_failing_every_other_read_makes_row_21_flip)
{
    auto cf = read_run(200, 1);
    ASSERT_TRUE(cf->wait_for([&](const screen_model &) {
        return passes_showing(*cf, "") >= 5 && passes_showing(*cf, "Read fault") >= 5;
    })) << cf->screen().dump();
    stop(*cf);
    // Pass after pass the outcome alternates.
    std::size_t ok = passes_showing(*cf, ""), failed = passes_showing(*cf, "Read fault");
    // Strict alternation keeps the two counts within one of each other, say 6 and 5. The larger is
    // reduced by the smaller because the counts are unsigned.
    EXPECT_LE(ok > failed ? ok - failed : failed - ok, 1u);
}

// --per-sector on each plain read path over the failing image: the image
// itself, a loop device over it, and a loop device of 4 KiB blocks, whose
// failing block holds eight DOS sectors.
struct judged_path_case {
    const char *name;
    int first, count;
    const char *map;   // the map's characters for the run
    const char *row21;
};

class judged_path : public worn_disk, public testing::WithParamInterface<judged_path_case> {
protected:
    // Reads until `passes` passes show, quits, and gives the summary's map and the log's last event.
    void read_judged(const std::string &path, std::string &map, log_event &stop, std::vector<log_event> &log,
                     long *reads = nullptr)
    {
        const judged_path_case &c = GetParam();
        long before = reads_completed(device_);
        auto cf = read_run(c.first, c.count, {"--per-sector", "--log", scratch_.file("log")}, path);
        ASSERT_TRUE(cf->wait_for([&](const screen_model &) { return passes_showing(*cf, c.row21) >= 5; }))
            << cf->screen().dump();
        stop_read(*cf);
        std::size_t passes = passes_showing(*cf, c.row21);
        cf->send("Q");
        cf->wait_exit();
        if (reads)
            *reads = reads_completed(device_) - before;
        EXPECT_EQ(passes_showing(*cf, ""), 0u);
        std::string summary = read_file(scratch_.file("err"));
        std::regex map_line(R"(\n   [ \d]{5} ([.\-sxX?]+))");
        for (std::sregex_iterator m(summary.begin(), summary.end(), map_line), end; m != end; ++m)
            map += (*m)[1];
        log = read_log_events(scratch_.file("log"));
        ASSERT_FALSE(log.empty());
        stop = log.back();
        EXPECT_EQ(stop["passes"], passes) << summary;
    }
    void stop_read(pty_session &cf) { stop(cf); }
};

TEST_P(judged_path, every_sector_judged_on_the_image_and_on_the_loop_device)
{
    const judged_path_case &c = GetParam();
    for (const std::string &path : {served_->path(), device_}) {
        std::string map;
        log_event stop;
        std::vector<log_event> log;
        long reads = 0;
        read_judged(path, map, stop, log, path == device_ ? &reads : nullptr);
        EXPECT_EQ(map, c.map) << path;
        // The plain read cannot name its failing sector; reading on found it.
        for (const log_event &outcome : log) {
            if (outcome["event"] == "outcome" && outcome["outcome"] == "failed") {
                EXPECT_EQ(outcome["first_failed_sector"], c.first + static_cast<int>(map.find('X'))) << outcome;
            }
        }
        std::size_t weak = std::count(map.begin(), map.end(), 'X');
        EXPECT_EQ(stop["sectors"].size(), weak) << stop;
        for (const log_event &sector : stop["sectors"]) {
            EXPECT_EQ(sector["failed"], stop["passes"]) << sector;
            EXPECT_EQ(sector["tries_unknown"], 0) << sector;
        }
        if (path == device_) {
            // A failing pass reads the run once, then each sector once more.
            std::uint64_t passes = stop["passes"];
            std::uint64_t most = weak ? passes * (1u + static_cast<unsigned>(c.count)) : passes;
            EXPECT_LE(static_cast<std::uint64_t>(reads), most + 2) << "reads of " << passes << " passes";
            EXPECT_GE(static_cast<std::uint64_t>(reads), most) << "reads of " << passes << " passes";
        }
        std::remove(scratch_.file("log").c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(cases, judged_path,
                         testing::Values(judged_path_case{"one_failing_sector", 95, 10, "-----X----", "Data error"},
                                         // A disk image has no disk to change: its EIO is the medium's.
                                         judged_path_case{"an_eio_reads_on", 298, 5, "--X--", "Read fault"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(worn_disk, per_sector_on_4k_blocks_fails_the_whole_block)
{
    std::string large = attach_loop_device(served_->path(), "--read-only --direct-io=on --sector-size 4096");
    ASSERT_NE(large, "") << "no 4 KiB loop device over the FUSE image";
    auto cf = read_run(94, 12, {"--per-sector"}, large);
    ASSERT_TRUE(cf->wait_for([&](const screen_model &) { return passes_showing(*cf, "Data error") >= 3; }))
        << cf->screen().dump();
    stop(*cf);
    cf->send("Q");
    cf->wait_exit();
    run_command("losetup -d " + large);
    std::string summary = read_file(scratch_.file("err"));
    // Sectors 96 to 103 are the block that holds sector 100.
    EXPECT_NE(summary.find("\n      94 --XXXXXXXX--\n"), std::string::npos) << summary;
}

// Neither an image nor a loop device can change behind its descriptor: a
// pass that fails with EIO keeps the drive open for the next.
TEST_F(worn_disk, an_eio_opens_neither_the_image_nor_the_loop_device_again)
{
    if (run_command("command -v strace").empty())
        GTEST_SKIP() << "strace is not installed";
    constexpr long passes = 200;
    for (const std::string &path : {served_->path(), device_}) {
        std::string log = scratch_.file("calls");
        pty_session traced("/usr/bin/strace", under_strace(log, {cf_binary, "--terminal", "vt52", "--read", "B:300+1",
                                                                  "--passes", std::to_string(passes), "-b", path}));
        traced.wait_exit(60s);
        traced_read read = traced_passes(log, 512, 300 * 512);
        EXPECT_EQ(read.calls["pread64"], passes) << path << "\n" << read.listing();
        EXPECT_EQ(read.calls["openat"] + read.calls["open"], 0) << path << "\n" << read.listing();
        EXPECT_EQ(read.calls["close"], 0) << path << "\n" << read.listing();
        EXPECT_EQ(count_of(traced.output(), outcome_bytes("Read fault")), static_cast<std::size_t>(passes)) << path;
    }
}

} // namespace
