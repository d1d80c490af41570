// Faults tried for real: a medium that changes under a running test, a
// terminal that goes away or stops reading, and input meant to break it.
#include "e2e_support.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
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
    // no test running beside this one takes it while it is free.
    std::string device;
    for (int n = 200 + getpid() % 50; n < 260 && device.empty(); ++n) {
        std::string candidate = "/dev/loop" + std::to_string(n);
        if (run_command("losetup --read-only --direct-io=on " + candidate + " " + image.path() + " && echo ok") == "ok")
            device = candidate;
    }
    ASSERT_NE(device, "");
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
    for (int i = 0; i < 50 && again.empty(); ++i) {
        if (run_command("losetup --read-only --direct-io=on " + device + " " + image.path() + " && echo ok") == "ok")
            again = device;
        else
            usleep(20000);
    }
    ASSERT_EQ(again, device) << "the loop device did not come free";
    from = shows(cf, "", from);
    cf.send("x");
    EXPECT_TRUE(prompt_is(cf, "Enter Choice..."));
    run_command("losetup -d " + device);
}

TEST(terminal_faults, terminal_going_away_during_read_ends_program)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", image.path()});
    ASSERT_TRUE(started(cf));
    cf.send("R");
    cf.pump(200ms);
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

char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    return text[text.rfind(')') + 2];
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
    usleep(300000);
    long before = cpu_ticks(cf.pid());
    usleep(1500000);
    long spent = cpu_ticks(cf.pid()) - before;
    EXPECT_EQ(process_state(cf.pid()), 'S');
    EXPECT_LT(spent, 10) << "cf spent " << spent << " ticks while nobody read";
    // Reading again, the passes go on, and a key still ends the test.
    from = cf.output().size();
    cf.pump(300ms);
    EXPECT_TRUE(cf.wait_for_output(outcome_bytes("") + outcome_bytes(""), from));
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
    termios before = cf.modes();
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
    cf.pump(500ms);
    ASSERT_TRUE(command(cf, "1"));
    // b came last of the drive keys; the 1 just pressed chose side 1.
    EXPECT_EQ(cf.screen().row(6), status_line(2, 0, 1, 1));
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
    // Whatever was typed, the run stays on the disk.
    std::string status = screen_before_quit(r.out).row(6);
    EXPECT_EQ(status.substr(0, 17), "    Test Drive = ");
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
    // Standard output to a reader that quits at once; the keyboard is the terminal.
    pty_session shell("/bin/sh", {"-c", cf_binary + " -b " + image.path() + " | head -c 1 > /dev/null; sleep 1"});
    termios before = shell.modes();
    shell.pump(500ms);
    shell.send("1"); // cf's echo meets the closed pipe
    int status = shell.wait_exit();
    ASSERT_NE(status, -1) << "cf kept running";
    termios after = shell.modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

} // namespace
