// Keys that must mean what they say: Ctrl-D at a number prompt on a
// terminal, and standard input that a parent left non-blocking.
#include "e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

bool at_prompt(pty_session &cf, const std::string &text)
{
    return cf.wait_for([&](const screen_model &s) { return s.row(20) == text; });
}

struct ctrl_d_case {
    const char *name;
    const char *typed; // at the first-sector prompt, before Ctrl-D
    int sector;        // on the status line afterwards
};

class ctrl_d : public testing::TestWithParam<ctrl_d_case> {};

// At a number prompt Ctrl-D ends the line with what has been typed; on an
// empty line that is nothing at all, which is an empty line, not the end of
// the keyboard.
TEST_P(ctrl_d, at_number_prompt_ends_the_line_and_cf_goes_on)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", image.path()});
    ASSERT_TRUE(started(cf));
    ASSERT_TRUE(enter_number(cf, "S", "5"));
    cf.send("S");
    ASSERT_TRUE(at_prompt(cf, "Enter Beginning Sector...."));
    cf.send(std::string(GetParam().typed) + "\x04");
    ASSERT_TRUE(at_prompt(cf, "Enter Choice...")) << cf.screen().dump();
    EXPECT_EQ(cf.screen().row(6), status_line(2, GetParam().sector, 0, 1));
    // Still running: the next command is taken as usual.
    ASSERT_TRUE(enter_number(cf, "N", "3"));
    EXPECT_EQ(cf.screen().row(6), status_line(2, GetParam().sector, 0, 3));
    cf.send("Q");
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(lines, ctrl_d,
                         testing::Values(ctrl_d_case{"on_empty_line_keeps_the_value", "", 5},
                                         ctrl_d_case{"after_digits_takes_them", "12", 12}),
                         [](const auto &row) { return std::string(row.param.name); });

// A parent may hand cf a non-blocking standard input: no key waiting yet is
// no end of input.
TEST(non_blocking_input, waits_for_keys_instead_of_quitting)
{
    scratch_image image(2400);
    int keys[2], screen[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(screen), 0);
    ASSERT_EQ(fcntl(keys[0], F_SETFL, fcntl(keys[0], F_GETFL) | O_NONBLOCK), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(keys[0], STDIN_FILENO);
        dup2(screen[1], STDOUT_FILENO);
        close(keys[1]);
        close(screen[0]);
        execl(cf_binary.c_str(), cf_binary.c_str(), "-b", image.path().c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(keys[0]);
    close(screen[1]);

    // Read the screen until cf prompts for its first command with no key to read.
    std::string out;
    auto read_until = [&](const std::string &text) {
        auto end = std::chrono::steady_clock::now() + 20s;
        while (out.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{screen[0], POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char bytes[4096];
            ssize_t n = read(screen[0], bytes, sizeof bytes);
            if (n <= 0)
                break;
            out.append(bytes, static_cast<std::size_t>(n));
        }
        return out.find(text) != std::string::npos;
    };
    ASSERT_TRUE(read_until("Enter Choice... ")) << out;
    std::string typed = "S7\nQ";
    ASSERT_EQ(write(keys[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(keys[1]);
    EXPECT_TRUE(read_until("Enter Choice... Q\033E")) << out;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(screen[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(out.find(status_line(2, 7, 0, 1)), std::string::npos) << "the typed number never arrived:\n" << out;
}

} // namespace
