// The ways out that nobody chooses: a crash, and an ending signal while
// nobody reads the terminal.  Each must give the terminal back as it was and
// end the program by the signal that ended it.
#include "e2e_support.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::string proc_text(pid_t pid, const char *name)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Asleep in write(2): the terminal's buffer is full and nobody reads it.
bool blocked_writing(pid_t pid)
{
    std::string stat = proc_text(pid, "stat");
    std::size_t paren = stat.rfind(')');
    bool asleep = paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
    return asleep && proc_text(pid, "syscall").rfind("1 ", 0) == 0;
}

// Waits for the process to end without reading its terminal: it stays a
// zombie until the session reaps it.
bool ended_without_reading(pid_t pid, std::chrono::seconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::string stat = proc_text(pid, "stat");
        std::size_t paren = stat.rfind(')');
        if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z')
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
}

// Ended by `sig`, with the terminal's modes as they were.
void expect_ended_by(pty_session &cf, int sig)
{
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    termios after = cf.modes();
    EXPECT_EQ(after.c_lflag, cf.initial_modes().c_lflag);
    EXPECT_EQ(after.c_iflag, cf.initial_modes().c_iflag);
}

struct signal_case {
    const char *name;
    int signal;
};

// cf on an ANSI terminal, as most people run it, with the modes it found.
class signal_test : public testing::TestWithParam<signal_case> {
protected:
    void SetUp() override { ASSERT_TRUE(started(cf_)) << cf_.screen().dump(); }

    void expect_ended_and_restored() { expect_ended_by(cf_, GetParam().signal); }

    pty_session cf_{cf_binary, {"--terminal", "ansi", "-b", "sim:sectors=2391"}};
};

std::string signal_name(const testing::TestParamInfo<signal_case> &row) { return row.param.name; }

class crash : public signal_test {};

TEST_P(crash, restores_terminal_and_dies_by_the_same_signal)
{
    std::size_t from = cf_.output().size();
    kill(cf_.pid(), GetParam().signal);
    expect_ended_and_restored();
    EXPECT_NE(cf_.output().find("\033[?1049l", from), std::string::npos) << "the alternate screen was not left";
}

INSTANTIATE_TEST_SUITE_P(signals, crash,
                         testing::Values(signal_case{"segmentation_fault", SIGSEGV}, signal_case{"bus_error", SIGBUS},
                                         signal_case{"arithmetic_fault", SIGFPE},
                                         signal_case{"illegal_instruction", SIGILL}, signal_case{"abort", SIGABRT}),
                         signal_name);

// VT52 mode, where every byte of every pass goes out before the next: a
// terminal nobody reads holds the program in write(2).  (In ANSI mode no
// write of a read waits: the passes go on, see tests/e2e/screen_test.cpp.)
class stalled_reader : public testing::TestWithParam<signal_case> {
protected:
    pty_session vt52_{cf_binary, {"--terminal", "vt52", "-b", "sim:sectors=2391"}};
};

TEST_P(stalled_reader, ending_signal_during_read_ends_cf_and_restores_modes)
{
    pty_session &cf = vt52_;
    ASSERT_TRUE(started(cf)) << cf.screen().dump();
    cf.send("R");
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(20) == "Press any key to terminate..."; }));
    // Nobody reads from here on: the terminal's buffer fills and cf waits in write(2).
    auto end = std::chrono::steady_clock::now() + 30s;
    while (!blocked_writing(cf.pid()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(blocked_writing(cf.pid())) << "cf never waited for the terminal";

    kill(cf.pid(), GetParam().signal);
    ASSERT_TRUE(ended_without_reading(cf.pid(), 20s)) << "cf did not end while nobody read its terminal";
    expect_ended_by(cf, GetParam().signal);
}

INSTANTIATE_TEST_SUITE_P(signals, stalled_reader,
                         testing::Values(signal_case{"terminate", SIGTERM}, signal_case{"hang_up", SIGHUP},
                                         signal_case{"interrupt", SIGINT}),
                         signal_name);

} // namespace

namespace {

// Spins for `span`: the offsets below are microseconds, finer than a sleep.
void spin_for(std::chrono::nanoseconds span)
{
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
    }
}

bool same_modes(const termios &a, const termios &b)
{
    return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Q starts the orderly restore; SIGTERM sent at every offset from just
// before Q is read to well after the restore must neither cut the restore
// short nor leave the terminal in key mode.  The window is microseconds
// wide, so the test sweeps it many times over.
TEST(quit_race, sigterm_at_any_offset_around_q_leaves_the_modes_as_they_were)
{
    constexpr int runs = 600;
    constexpr int widest_offset_us = 300;
    int broken = 0;
    std::string first_broken;
    for (int run = 0; run < runs; ++run) {
        pty_session cf(cf_binary, {"--terminal", "ansi", "-b", "sim:sectors=2391"});
        ASSERT_TRUE(started(cf)) << cf.screen().dump();
        int offset_us = run * 7 % widest_offset_us;
        cf.send("Q");
        spin_for(std::chrono::microseconds(offset_us));
        kill(cf.pid(), SIGTERM);
        int status = cf.wait_exit();
        ASSERT_NE(status, -1) << "cf did not end after Q and SIGTERM " << offset_us << " us later";
        bool quit = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        bool by_signal = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
        EXPECT_TRUE(quit || by_signal) << "status " << status << " at " << offset_us << " us";
        if (!same_modes(cf.modes(), cf.initial_modes()) && broken++ == 0)
            first_broken = std::to_string(offset_us) + " us";
    }
    EXPECT_EQ(broken, 0) << "the terminal stayed in key mode in " << broken << " of " << runs
                         << " runs, first with SIGTERM " << first_broken << " after Q";
}

} // namespace

namespace {

// The one child of process `pid`, or -1.
pid_t only_child(pid_t pid)
{
    std::string children = proc_text(pid, ("task/" + std::to_string(pid) + "/children").c_str());
    return children.empty() || children.find(' ') + 1 < children.size() ? -1 : static_cast<pid_t>(std::stol(children));
}

// Waiting for a key: asleep in read(2).
bool waiting_for_a_key(pid_t pid)
{
    return process_state(pid) == 'S' && proc_text(pid, "syscall").rfind("0 ", 0) == 0;
}

struct orphan_case {
    const char *name;
    bool leads_session; // cf itself, as setsid cf; else a shell that leads and runs cf in its own group
    bool screen_kept;   // the alternate screen is never left
};

class orphaned_group : public testing::TestWithParam<orphan_case> {};

// Nobody in the session can continue a stopped cf, so the kernel drops the
// stop: Ctrl-Z must not leave cf running with the terminal given back.
TEST_P(orphaned_group, ctrl_z_leaves_cf_in_key_mode_on_its_screen)
{
    const orphan_case &c = GetParam();
    std::vector<std::string> cf_args = {"--terminal", "ansi", "-b", "sim:sectors=2391"};
    std::vector<std::string> args = cf_args;
    std::string program = cf_binary;
    if (!c.leads_session) {
        program = "/bin/sh";
        args = {"-c", "\"$0\" \"$@\"; exit $?", cf_binary};
        args.insert(args.end(), cf_args.begin(), cf_args.end());
    }
    pty_session cf(program, args);
    ASSERT_TRUE(started(cf)) << cf.screen().dump();
    pid_t pid = c.leads_session ? cf.pid() : only_child(cf.pid());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) { return waiting_for_a_key(pid); }));
    long switches = voluntary_switches(pid);
    std::size_t from = cf.output().size();
    cf.send("\x1a"); // Ctrl-Z, from the terminal to its foreground group
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) {
        return voluntary_switches(pid) > switches && waiting_for_a_key(pid);
    })) << "cf did not wait for a key again after Ctrl-Z";

    EXPECT_EQ(cf.modes().c_lflag & (ICANON | ECHO), 0u) << "the terminal was left in line mode";
    if (c.screen_kept) {
        EXPECT_EQ(cf.output().find("\033[?1049l", from), std::string::npos) << "the screen was given back";
    }
    // A key goes straight in, without Enter, and the screen is cf's whole menu.
    cf.send("R");
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(20) == "Press any key to terminate..."; }))
        << cf.screen().dump();
    EXPECT_TRUE(cf.screen().on_alternate_screen());
    EXPECT_EQ(cf.screen().row(1), "                    KORVANDEL v1.2");
    cf.send("x");
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(20) == "Enter Choice..."; }));
    cf.send("Q");
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(cf.modes().c_lflag, cf.initial_modes().c_lflag);
}

INSTANTIATE_TEST_SUITE_P(cases, orphaned_group,
                         testing::Values(orphan_case{"cf_leads_its_session", true, true},
                                         orphan_case{"shell_leads_cf_runs_in_its_group", false, false}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
