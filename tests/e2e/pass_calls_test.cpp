// The system calls of a continuous read's passes, under strace: a pass on
// a good image costs its read (and in VT52 mode its outcome's write); the
// keyboard is checked from memory, not with a call, watched by a thread
// that takes no signal.
#include "e2e_support.h"
#include "traced_calls.h"

#include <csignal>
#include <sstream>

namespace {

using namespace std::chrono_literals;

constexpr long passes = 1000;

struct screen_case {
    const char *name;
    std::vector<std::string> args;
    long writes_a_pass; // the outcome line's, VT52 mode; ANSI mode paints only what changes
};

class pass_calls : public testing::TestWithParam<screen_case> {};

TEST_P(pass_calls, are_the_read_and_nothing_for_the_keyboard)
{
    if (run_command("command -v strace").empty())
        GTEST_SKIP() << "strace is not installed";
    scratch_image image(2400);
    scratch_dir scratch;
    std::vector<std::string> cf = {cf_binary, "--read", "B:0+1", "--passes", std::to_string(passes), "-b", image.path()};
    cf.insert(cf.end(), GetParam().args.begin(), GetParam().args.end());
    pty_session traced("/usr/bin/strace", under_strace(scratch / "calls", cf));
    ASSERT_EQ(traced.wait_exit(60s), 0) << traced.output();

    traced_read read = traced_passes(scratch / "calls", 512, 0);
    EXPECT_EQ(read.calls["pread64"], passes) << read.listing();
    EXPECT_EQ(read.calls["poll"], 0) << read.listing();
    EXPECT_EQ(read.calls["ppoll"], 0) << read.listing();
    // Besides: the image's presence, looked at every 100 ms; the first pass's painting.
    long presence_checks = read.calls["newfstatat"] + read.calls["fstat"];
    EXPECT_LE(presence_checks, static_cast<long>(read.seconds * 10) + 1) << read.listing();
    long writes = read.calls["write"];
    if (GetParam().writes_a_pass) {
        EXPECT_GE(writes, passes - 1) << read.listing();
    }
    EXPECT_LE(read.other_calls() - presence_checks - writes, 0) << read.listing();
    EXPECT_LE(writes, GetParam().writes_a_pass * passes + 2) << read.listing();
}

INSTANTIATE_TEST_SUITE_P(screens, pass_calls,
                         testing::Values(screen_case{"ansi", {}, 0}, screen_case{"vt52", {"--terminal", "vt52"}, 1}),
                         [](const auto &row) { return std::string(row.param.name); });

// The keyboard's watch is a thread of its own, which must never take a
// signal: every handler runs on the main thread, as it did without it.
std::vector<std::string> other_threads(pid_t pid)
{
    std::vector<std::string> tasks;
    std::istringstream names(run_command("ls /proc/" + std::to_string(pid) + "/task"));
    for (std::string task; names >> task;)
        if (task != std::to_string(pid))
            tasks.push_back(task);
    return tasks;
}

TEST(keyboard_watch, its_thread_blocks_every_signal)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"-b", image.path()});
    ASSERT_TRUE(started(cf));
    cf.send("R");
    ASSERT_TRUE(cf.wait_for_output("Press any key to terminate..."));
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) { return other_threads(cf.pid()).size() == 1; }));
    std::string task = other_threads(cf.pid()).front();
    std::istringstream status(read_file("/proc/" + std::to_string(cf.pid()) + "/task/" + task + "/status"));
    unsigned long long blocked = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            blocked = std::stoull(line.substr(7), nullptr, 16);
    for (int signal = 1; signal < 32; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            EXPECT_TRUE(blocked & (1ULL << (signal - 1))) << "signal " << signal << " reaches the thread";
        }
    }
    cf.send("x");
    ASSERT_TRUE(started(cf)) << "the read did not stop";
    cf.send("Q");
    EXPECT_EQ(cf.wait_exit(), 0);
}

} // namespace
