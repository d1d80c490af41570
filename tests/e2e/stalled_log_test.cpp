// A log on a file system whose writes stall, as on a hung NFS or sshfs
// server (a FUSE daemon of the test's own holds every write): the read goes
// on, and each way out ends cf within the time it may wait for the log, the
// terminal restored and the lines it could not write counted.
#include "e2e_support.h"
#include "support/child_process.h"
#include "support/json_lines.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr long fuse_magic = 0x65735546;

// Sector 0 of B: fails every other pass or so: a change, and a line of the log, ten a second.
const std::string flipping_drive = "sim:sectors=2880,weak=0:4@0.5,seed=3";

// The process cf started to write its log, or -1.
pid_t writer_of(pid_t cf)
{
    std::string pid = std::to_string(cf);
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    pid_t child = -1;
    return children >> child ? child : -1;
}

std::vector<std::string> descriptors_of(pid_t pid)
{
    std::vector<std::string> found;
    DIR *dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    while (dirent *entry = dir ? readdir(dir) : nullptr)
        if (entry->d_name[0] != '.')
            found.push_back(entry->d_name);
    if (dir)
        closedir(dir);
    return found;
}

struct ending_case {
    const char *name;
    int signal; // the way out: this signal; 0: the key, then Q; -1: --for ends the read
};

class stalled_log : public testing::TestWithParam<ending_case> {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to mount a FUSE file system";
        if (int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC); fd < 0)
            GTEST_SKIP() << "/dev/fuse cannot be opened (" << std::strerror(errno) << ")";
        else
            close(fd);
        ASSERT_EQ(mkdir(mount_.c_str(), 0700), 0);
        run_command(": >" + hold_ + "; : >" + dir_.file("source"));
        child_setup quiet;
        quiet.output = dir_.file("server");
        server_ = start_child({STALLED_LOG_FS, mount_, "--hold", hold_, "--source", dir_.file("source")}, quiet);
        auto deadline = std::chrono::steady_clock::now() + 30s;
        struct statfs fs{};
        while ((statfs(mount_.c_str(), &fs) != 0 || fs.f_type != fuse_magic) &&
               waitpid(server_, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            usleep(10000);
        ASSERT_EQ(fs.f_type, fuse_magic) << "the FUSE server did not come up";
    }

    void TearDown() override
    {
        unlink(hold_.c_str()); // lets a write still held go
        if (server_ > 0) {
            run_command("umount " + mount_ + " 2>/dev/null");
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

    scratch_dir dir_;
    std::string mount_ = dir_.file("mnt");
    std::string hold_ = dir_.file("hold");
    std::string log_ = mount_ + "/log";
    std::string err_ = dir_.file("err");
    pid_t server_ = -1;
};

TEST_P(stalled_log, holds_up_neither_the_read_nor_the_way_out)
{
    const ending_case &c = GetParam();
    std::vector<std::string> args = {"--terminal", "vt52", "-b", flipping_drive, "--log", log_};
    if (c.signal < 0)
        // Long enough for the passes below on two loaded cores; the end is
        // not timed in this case.
        args.insert(args.end(), {"--read", "B:0", "--for", "10"});
    auto cf = start_cf(args, err_);
    // Before cf is ended, whatever fails: a cf held in the kernel would hold the test.
    struct release_at_end {
        std::string hold;
        ~release_at_end() { unlink(hold.c_str()); }
    } release{hold_};
    if (c.signal >= 0) {
        ASSERT_TRUE(started(*cf));
        cf->send("R");
    }
    // The start line waits in the daemon; hundreds of passes come after it all the same.
    std::size_t from = cf->output().size();
    ASSERT_TRUE(cf->wait_for([&](const screen_model &) {
        return count_of(cf->output(), outcome_bytes("Data error"), from) >= 200;
    }, 20s)) << "cf stopped reading once the log stalled";
    struct stat log{};
    ASSERT_EQ(stat(log_.c_str(), &log), 0);
    EXPECT_EQ(log.st_size, 0) << "the log took a line: nothing was held";

    // The writer holds the log alone: not the terminal, which would outlive cf.
    pid_t writer = writer_of(cf->pid());
    ASSERT_GT(writer, 0);
    // It closes what it inherited once it runs, which on a loaded machine may come late.
    auto closing = std::chrono::steady_clock::now() + 10s;
    while (descriptors_of(writer).size() > 1 && std::chrono::steady_clock::now() < closing)
        usleep(10000);
    EXPECT_EQ(descriptors_of(writer).size(), 1u);

    auto leaving = std::chrono::steady_clock::now();
    int status = 0;
    if (c.signal > 0) {
        kill(cf->pid(), c.signal);
        status = cf->wait_exit(3s);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
    } else if (c.signal == 0) {
        cf->send("x");
        ASSERT_TRUE(cf->wait_for_output("Enter Choice... ", cf->output().size())) << cf->screen().dump();
        leaving = std::chrono::steady_clock::now();
        cf->send("Q");
        status = cf->wait_exit(3s);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        status = cf->wait_exit(20s); // the rest of --for, and the way out
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1); // some passes failed
    }
    if (c.signal >= 0) {
        EXPECT_LT(std::chrono::steady_clock::now() - leaving, 3s);
    }
    EXPECT_EQ(cf->modes().c_lflag, cf->initial_modes().c_lflag);
    std::string err = read_file(err_);
    EXPECT_NE(err.find(" lines not written to the log " + log_ + ": its writes were held up for longer than 2 s\n"),
              std::string::npos)
        << err;

    // Let the held write go: the line it held lands, and none of those cf gave up.
    unlink(hold_.c_str());
    auto ended = [&] { return process_state(writer) == '?' || process_state(writer) == 'Z'; };
    for (int i = 0; i < 500 && !ended(); ++i)
        usleep(10000);
    ASSERT_TRUE(ended()) << "the writer outlived cf: " << process_state(writer);
    std::vector<nlohmann::json> lines = json_lines(read_file(log_));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "start");
}

INSTANTIATE_TEST_SUITE_P(cases, stalled_log,
                         testing::Values(ending_case{"terminate", SIGTERM}, ending_case{"hang_up", SIGHUP},
                                         ending_case{"key_and_quit", 0}, ending_case{"for_ends_the_read", -1}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
