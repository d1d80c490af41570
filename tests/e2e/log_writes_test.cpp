// The log never holds the run and never ends in half a line, tried with the
// real binary: a FIFO with no reader, a pipe whose reader never reads (cf
// still ends at Q and at SIGTERM), a file system that fills, a field longer
// than a line, a log whose folder is removed while it is written.
#include "e2e_support.h"
#include "support/json_lines.h"

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Sector 0 of B: fails every other pass or so: nearly every pass is a change, and a line of the log.
const std::string flipping_drive = "sim:sectors=2880,weak=0:4@0.5,seed=3";

std::size_t failed_passes(const pty_session &cf, std::size_t from) { return count_of(cf.output(), outcome_bytes("Data error"), from); }

// Reads until `more` further failed passes are on the screen: cf reads on.
bool reads_on(pty_session &cf, std::size_t more)
{
    std::size_t from = cf.output().size();
    return cf.wait_for([&](const screen_model &) { return failed_passes(cf, from) >= more; }, 20s);
}

void stop_and_quit(pty_session &cf)
{
    std::size_t from = cf.output().size();
    cf.send("x");
    ASSERT_TRUE(cf.wait_for_output("Enter Choice... ", from)) << cf.screen().dump();
    cf.send("Q");
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- pipes and FIFOs ---

class log_fifo : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0); }
    void TearDown() override
    {
        if (reader_ >= 0)
            close(reader_);
    }
    void open_reader() { reader_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
    scratch_dir dir_;
    std::string fifo_ = dir_.file("fifo");
    std::string err_ = dir_.file("err");
    int reader_ = -1;
};

TEST_F(log_fifo, without_a_reader_is_one_line_and_exit_2_at_once)
{
    pty_session cf("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>" + err_, cf_binary, "-b", flipping_drive, "--log", fifo_});
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << "cf waits for a reader of the FIFO";
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(read_file(err_), "cf: --log " + fifo_ + ": a pipe or FIFO that no process reads\n");
}

TEST_F(log_fifo, with_a_reader_takes_every_line)
{
    open_reader();
    ASSERT_GE(reader_, 0);
    auto cf = start_cf({"--terminal", "vt52", "-b", flipping_drive, "--log", fifo_}, err_);
    ASSERT_TRUE(started(*cf));
    cf->send("R");
    ASSERT_TRUE(reads_on(*cf, 5));
    stop_and_quit(*cf);
    std::vector<nlohmann::json> lines = json_lines(read_available(reader_));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front()["event"], "start");
    EXPECT_EQ(lines.back()["event"], "stop");
    EXPECT_EQ(read_file(err_).find("cf: the log"), std::string::npos) << read_file(err_);
}

struct ending_case {
    const char *name;
    int signal; // 0: the key, then Q
};

class log_pipe_never_read : public log_fifo, public testing::WithParamInterface<ending_case> {};

TEST_P(log_pipe_never_read, holds_neither_the_read_nor_the_way_out)
{
    open_reader();
    ASSERT_GE(reader_, 0);
    ASSERT_GT(fcntl(reader_, F_SETPIPE_SZ, 4096), 0); // one page: full after some 20 lines, ten a second
    // Less room left than a stop line takes (some 470 bytes): the way out
    // finds no room, whether an outcome line found none before it or not.
    auto cf = start_cf({"--terminal", "vt52", "-b", flipping_drive, "--log", fifo_}, err_);
    ASSERT_TRUE(started(*cf));
    cf->send("R");
    int unread = 0;
    ASSERT_TRUE(cf->wait_for([&](const screen_model &) { return ioctl(reader_, FIONREAD, &unread) == 0 && unread > 3700; }))
        << unread;
    ASSERT_TRUE(reads_on(*cf, 200)) << "cf stopped reading once the pipe was full";
    if (GetParam().signal == 0) {
        stop_and_quit(*cf);
    } else {
        kill(cf->pid(), GetParam().signal);
        int status = cf->wait_exit();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), GetParam().signal);
        EXPECT_EQ(cf->modes().c_lflag, cf->initial_modes().c_lflag);
    }
    EXPECT_NE(read_file(err_).find("cf: the log " + fifo_ + " had no room for "), std::string::npos) << read_file(err_);
    std::vector<nlohmann::json> lines = json_lines(read_available(reader_));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front()["event"], "start");
}

INSTANTIATE_TEST_SUITE_P(cases, log_pipe_never_read,
                         testing::Values(ending_case{"key_and_quit", 0}, ending_case{"terminate", SIGTERM}),
                         [](const auto &row) { return std::string(row.param.name); });

// --- files ---

TEST(log_file, that_fills_its_file_system_ends_in_whole_lines_and_the_test_goes_on)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    scratch_dir dir;
    std::string small = dir.file("small");
    ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
    ASSERT_EQ(run_command("mount -t tmpfs -o size=8k tmpfs " + small + " && echo mounted"), "mounted");
    struct unmount {
        std::string point;
        ~unmount() { run_command("umount " + point); }
    } at_the_end{small};
    std::string log = small + "/log";
    auto cf = start_cf({"--terminal", "vt52", "-b", flipping_drive, "--log", log, "--quiet"}, dir.file("err"));
    ASSERT_TRUE(started(*cf));
    cf->send("R");
    // Some 40 lines fill the 8 KB, ten a second; the passes after them go on
    // all the same.  The file fills to within a line (under 300 bytes) of its
    // end, less room than the stop line takes (some 480): the stop cannot be
    // written, whether an outcome line failed before it or not.
    ASSERT_TRUE(cf->wait_for([&](const screen_model &) { return read_file(log).size() > 7900; }, 60s))
        << read_file(log).size();
    ASSERT_TRUE(reads_on(*cf, 300));
    stop_and_quit(*cf);
    std::string text = read_file(log);
    EXPECT_GT(text.size(), 4096u);
    EXPECT_LE(text.size(), 8192u);
    EXPECT_GE(json_lines(text).size(), 10u);
    EXPECT_EQ(read_file(dir.file("err")),
              "cf: the log " + log + " could not be written (No space left on device); it ends before that\n");
}

TEST(log_file, whose_folder_is_removed_during_the_run_says_so)
{
    scratch_dir dir;
    ASSERT_EQ(mkdir(dir.file("logs").c_str(), 0700), 0);
    std::string log = dir.file("logs/log");
    auto cf = start_cf({"--terminal", "vt52", "-b", flipping_drive, "--log", log, "--quiet"}, dir.file("err"));
    ASSERT_TRUE(started(*cf));
    cf->send("R");
    ASSERT_TRUE(reads_on(*cf, 5));
    run_command("rm -rf " + dir.file("logs"));
    ASSERT_TRUE(reads_on(*cf, 5));
    stop_and_quit(*cf);
    EXPECT_EQ(read_file(dir.file("err")),
              "cf: the log " + log + " was removed during the run; what it took since is lost\n");
}

// A sim: map may be longer than any line: the path is cut inside its string.
TEST(log_file, with_a_path_longer_than_a_line_keeps_its_lines_apart)
{
    scratch_dir dir;
    std::string drive = "sim:" + std::string(21 * 1024, ',') + "weak=0:4@0.5,seed=3";
    auto cf = start_cf({"--terminal", "vt52", "-b", drive, "--log", dir.file("log")}, dir.file("err"));
    ASSERT_TRUE(started(*cf));
    cf->send("R");
    ASSERT_TRUE(reads_on(*cf, 3));
    stop_and_quit(*cf);
    std::vector<nlohmann::json> lines = json_lines(read_file(dir.file("log")));
    ASSERT_GE(lines.size(), 3u);
    std::string path = lines[0]["path"];
    EXPECT_EQ(path.rfind("sim:,,,,", 0), 0u);
    EXPECT_EQ(path.substr(path.size() - 8), "...[cut]");
    EXPECT_EQ(lines[1]["event"], "outcome");
    EXPECT_EQ(lines.back()["event"], "stop");
}

} // namespace
