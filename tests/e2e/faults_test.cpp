// Faults tried for real: a medium that changes under a running test, a
// terminal that goes away or stops reading, and input meant to break it.
#include "e2e_support.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

bool prompt_is(pty_session &cf, const std::string &text)
{
    return cf.wait_for([&](const screen_model &s) { return s.row(20) == text; });
}

// Waits until the passes after `from` have shown `text` on row 21 and returns where that was seen.
std::size_t shows(pty_session &cf, const std::string &text, std::size_t from)
{
    std::string pass = outcome_bytes(text);
    EXPECT_TRUE(cf.wait_for_output(pass, from)) << "never showed '" << text << "'\n" << cf.screen().dump();
    std::size_t at = cf.output().find(pass, from);
    return at == std::string::npos ? cf.output().size() : at + pass.size();
}

TEST(medium_faults, truncated_removed_and_returned_image)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", image.path()});
    ASSERT_TRUE(started(cf));
    ASSERT_TRUE(enter_number(cf, "S", "100"));
    std::size_t from = cf.output().size();
    cf.send("R");
    from = shows(cf, "", from);

    std::string kept = image.path() + ".kept";
    ASSERT_EQ(std::system(("cp -p " + image.path() + " " + kept).c_str()), 0);
    ASSERT_EQ(truncate(image.path().c_str(), 50 * 512), 0);
    from = shows(cf, "Sector not found", from);
    ASSERT_EQ(unlink(image.path().c_str()), 0);
    from = shows(cf, "Drive not ready", from);
    ASSERT_EQ(rename(kept.c_str(), image.path().c_str()), 0);
    from = shows(cf, "", from);
    // The passes went on throughout: the test is still running.
    EXPECT_EQ(cf.screen().row(20), "Press any key to terminate...");
    cf.send("x");
    EXPECT_TRUE(prompt_is(cf, "Enter Choice..."));
}

TEST(medium_faults, detached_and_attached_loop_device)
{
    if (!loop_devices_available())
        GTEST_SKIP() << "no loop devices here (they need root and /dev/loop-control)";
    scratch_image image(2400);
    // A device number far above those that losetup --find hands out, so that
    // no test running beside this one takes it while it is free; one of many,
    // so that a test of another run at the same time is unlikely to meet it.
    std::string device;
    for (int n = 300 + getpid() % 600; n < 1000 && device.empty(); ++n) {
        std::string candidate = "/dev/loop" + std::to_string(n);
        if (run_command("losetup --read-only --direct-io=on " + candidate + " " + image.path() + " && echo ok") == "ok")
            device = candidate;
    }
    ASSERT_NE(device, "");
    struct detach_at_end {
        const std::string &device;
        ~detach_at_end() { run_command("losetup -d " + device + " 2>/dev/null"); }
    } detach{device};
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", device});
    ASSERT_TRUE(started(cf));
    std::size_t from = cf.output().size();
    cf.send("R");
    from = shows(cf, "", from);
    EXPECT_EQ(access_modes(cf.pid(), device), std::vector<int>{O_RDONLY});

    run_command("losetup -d " + device);
    from = shows(cf, "Drive not ready", from);
    // Once cf has let go, the device is free; attach the image to it again.
    std::string again;
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         again.empty() && std::chrono::steady_clock::now() < deadline;) {
        if (run_command("losetup --read-only --direct-io=on " + device + " " + image.path() + " 2>/dev/null && echo ok") ==
            "ok")
            again = device;
        else
            usleep(20000);
    }
    ASSERT_EQ(again, device) << "the loop device did not come free";
    from = shows(cf, "", from);
    cf.send("x");
    EXPECT_TRUE(prompt_is(cf, "Enter Choice..."));
}

TEST(terminal_faults, terminal_going_away_during_read_ends_program)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", image.path()});
    ASSERT_TRUE(started(cf));
    ASSERT_TRUE(reading(cf));
    cf.hang_up();
    int status = cf.wait_exit();
    ASSERT_NE(status, -1) << "cf kept running without its terminal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
    EXPECT_NE(kill(cf.pid(), 0), 0);
}

// utime + stime of a process, in clock ticks.
long cpu_ticks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

// The number of the system call process `pid` is blocked in, or -1 when it runs.
long blocked_in(pid_t pid)
{
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    if (!(syscall >> first) || first == "running")
        return -1;
    return std::stol(first);
}

TEST(terminal_faults, reader_that_stops_reading_blocks_cf_without_busy_loop)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", image.path()});
    ASSERT_TRUE(started(cf));
    std::size_t from = cf.output().size();
    cf.send("R");
    ASSERT_TRUE(cf.wait_for_output(outcome_bytes("") + outcome_bytes(""), from));
    // Stop reading: the terminal's buffer fills and cf's write blocks.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(process_state(cf.pid()) == 'S' && blocked_in(cf.pid()) == SYS_write) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(blocked_in(cf.pid()), SYS_write) << "cf never blocked writing to the terminal";
    // Blocked, it stays asleep in that write: watched for a second (a window
    // in which nothing is awaited), it neither wakes nor spends time, however
    // busy the machine is.
    long ticks = cpu_ticks(cf.pid()), switches = voluntary_switches(cf.pid());
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(blocked_in(cf.pid()), SYS_write);
    EXPECT_LE(voluntary_switches(cf.pid()) - switches, 1) << "cf woke while nobody read";
    EXPECT_LE(cpu_ticks(cf.pid()) - ticks, 1) << "cf spent time while nobody read";
    // Reading again, the passes go on, and a key still ends the test.
    from = cf.output().size();
    EXPECT_TRUE(cf.wait_for_output(outcome_bytes("") + outcome_bytes(""), from, 30s));
    cf.send("x");
    EXPECT_TRUE(cf.wait_for_output("Enter Choice... ", cf.output().size() > 4096 ? cf.output().size() - 4096 : 0,
                                   30s));
}

struct interrupt_case {
    const char *name;
    const char *keys; // to the place where Ctrl-C is typed
    const char *row_20;
};

class ctrl_c : public testing::TestWithParam<interrupt_case> {};

TEST_P(ctrl_c, at_every_prompt_ends_program_and_restores_terminal)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", image.path()});
    termios before = cf.initial_modes();
    ASSERT_TRUE(started(cf));
    cf.send(GetParam().keys);
    ASSERT_TRUE(prompt_is(cf, GetParam().row_20)) << cf.screen().dump();
    cf.send("\x03");
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    termios after = cf.modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

INSTANTIATE_TEST_SUITE_P(cases, ctrl_c,
                         testing::Values(interrupt_case{"command_prompt", "", "Enter Choice..."},
                                         interrupt_case{"first_sector_prompt", "S", "Enter Beginning Sector...."},
                                         interrupt_case{"count_prompt", "N", "Enter Number Of Sectors To Read...."},
                                         interrupt_case{"continuous_read", "R", "Press any key to terminate..."}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(bad_input, every_byte_as_a_key_on_the_terminal)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", image.path()});
    ASSERT_TRUE(started(cf));
    std::string keys;
    for (int byte = 0; byte < 256; ++byte) {
        // Not the ones the terminal turns into signals or flow control, nor
        // the commands that wait for a number or end the program.
        if (std::string("\x03\x1c\x1a\x11\x13\x0f\x16\x12\x17\x15\x7f\x04").find(static_cast<char>(byte)) !=
                std::string::npos ||
            std::string("SsNnQqRr").find(static_cast<char>(byte)) != std::string::npos)
            continue;
        keys.push_back(static_cast<char>(byte));
    }
    cf.send(keys);
    // A count typed after them shows once every key before it has been taken.
    ASSERT_TRUE(enter_number(cf, "N", "7"));
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(6).ends_with("= 7"); }));
    // b came last of the drive keys, 1 last of the side keys; nothing else changed the run.
    EXPECT_EQ(cf.screen().row(6), status_line(2, 0, 1, 7));
    cf.send("Q");
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct scripted_result {
    int status;
    std::string out;
};

scripted_result scripted(const std::string &keys, const std::string &args, const std::string &redirect = "")
{
    char name[] = "/tmp/cf_keys_XXXXXX";
    int fd = mkstemp(name);
    EXPECT_EQ(write(fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(fd);
    std::string out_path = std::string(name) + ".out";
    std::string input = redirect.empty() ? std::string(" < ") + name : redirect;
    int status = std::system((cf_binary + " " + args + input + " > " + out_path).c_str());
    scripted_result result{status, read_file(out_path)};
    unlink(name);
    unlink(out_path.c_str());
    return result;
}

TEST(bad_input, megabyte_line_at_each_number_prompt)
{
    scratch_image image(2400);
    std::string megabyte(1 << 20, '9');
    std::string junk(1 << 20, 'x');
    scripted_result r = scripted("S" + megabyte + "\nN" + junk + "7\n1N" + megabyte + "\nQ", "-b " + image.path());
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    // 999... is beyond 65535: the largest first sector; junk keeps the count;
    // and after the line nothing of it is met again.
    EXPECT_EQ(screen_before_quit(r.out).row(6), status_line(2, 1223, 1, 100));
}

TEST(bad_input, every_byte_as_a_key_from_a_file)
{
    scratch_image image(2400);
    std::string keys;
    for (int round = 0; round < 3; ++round)
        for (int byte = 0; byte < 256; ++byte)
            if (byte != 'Q' && byte != 'q')
                keys.push_back(static_cast<char>(byte));
    scripted_result r = scripted(keys, "--terminal vt52 -b " + image.path());
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\033E");
    // Whatever was typed, the run stays on the disk: every status line drawn
    // names drive A or B, a side, and a run that ends on that side's last
    // sector at the latest, with 0 to 100 sectors.
    std::size_t shown = 0;
    for (std::size_t at = r.out.find("Test Drive = "); at != std::string::npos;
         at = r.out.find("Test Drive = ", at + 1)) {
        ++shown;
        char drive = 0;
        unsigned first = 0, side = 0, count = 0;
        std::string line = r.out.substr(at, 90);
        ASSERT_EQ(std::sscanf(line.c_str(), "Test Drive = %c  Sector = %u    Side = %u   Number Sectors To Read = %u",
                              &drive, &first, &side, &count),
                  4)
            << line;
        EXPECT_TRUE(drive == 'A' || drive == 'B') << line;
        ASSERT_LE(side, 1u) << line;
        EXPECT_LE(count, 100u) << line;
        unsigned last = side == 0 ? 1223 : 2390;
        EXPECT_LE(first + (count ? count - 1 : 0), last) << line;
    }
    EXPECT_GT(shown, 3u);
}

TEST(bad_input, closed_standard_input_quits_in_order)
{
    scratch_image image(2400);
    scripted_result r = scripted("", "-b " + image.path(), " <&-");
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\033E");
    EXPECT_EQ(screen_before_quit(r.out).row(20), "Enter Choice... Q");
}

TEST(memory, valgrind_finds_no_error_and_no_leak)
{
#ifdef CF_SANITIZED
    GTEST_SKIP() << "this build of cf carries a sanitizer, which valgrind cannot run; the plain build is checked";
#endif
    if (run_command("command -v valgrind").empty())
        GTEST_SKIP() << "valgrind is not installed";
    scratch_image image(2400);
    std::string keys = "S100\nN5\n1AR";
    char name[] = "/tmp/cf_valgrind_keys_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_EQ(write(fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(fd);
    std::string log = std::string(name) + ".log";
    int status = std::system(("valgrind --quiet --error-exitcode=99 --leak-check=full "
                              "--errors-for-leak-kinds=definite,indirect,possible --log-file=" +
                              log + " " + cf_binary + " -a " + image.path() + " -b " + image.path() + " < " + name +
                              " > /dev/null")
                                 .c_str());
    std::string report = read_file(log);
    unlink(name);
    unlink(log.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
    EXPECT_EQ(report, "");
}

} // namespace

namespace {

TEST(terminal_faults, reader_of_standard_output_going_away_leaves_keyboard_as_it_was)
{
    scratch_image image(2400);
    // Standard output to a reader that quits once cf prompts for a command;
    // the keyboard is the terminal.  Once the reader is gone, nothing holds
    // the pipe open but cf, and the shell says so on the terminal.
    std::string reader = "perl -e 'while (sysread(STDIN, $b, 1)) { $s .= $b; exit 0 if $s =~ /Enter Choice\\.\\.\\. $/ }'";
    pty_session shell("/bin/sh", {"-c", cf_binary + " -b " + image.path() + " | { " + reader +
                                            "; exec <&-; echo reader-gone; }"});
    termios before = shell.initial_modes();
    ASSERT_TRUE(shell.wait_for_output("reader-gone")) << shell.output();
    ASSERT_TRUE(shell.wait_for_modes([](const termios &t) { return (t.c_lflag & ICANON) == 0; }))
        << "cf never took the keyboard";
    shell.send("1"); // cf's echo meets the closed pipe
    int status = shell.wait_exit();
    ASSERT_NE(status, -1) << "cf kept running";
    termios after = shell.modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

} // namespace
