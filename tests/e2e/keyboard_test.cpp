// Keys that must mean what they say: a terminal's escape sequences as the
// DOS extended keys they are, Ctrl-D at a number prompt on a terminal, and
// standard input that a parent left non-blocking.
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

struct sequence_case {
    const char *name;
    std::string sent;      // what the terminal sends for the key
    std::string dos_codes; // what a DOS keyboard gives for it: 0 and the scan code, or nothing
    bool vt52_only;        // a VT52's own sequence; an ANSI terminal's ESC and letter are two keys
    int drive_after;       // the scan code is a letter too: 65 is A
};

const sequence_case sequences[] = {
    {"up", "\033[A", std::string("\0H", 2), false, 2},
    {"down", "\033[B", std::string("\0P", 2), false, 2},
    {"left", "\033[D", std::string("\0K", 2), false, 2},
    {"right_in_application_mode", "\033OC", std::string("\0M", 2), false, 2},
    {"home", "\033[H", std::string("\0G", 2), false, 2},
    {"end_by_number", "\033[4~", std::string("\0O", 2), false, 2},
    {"f1", "\033OP", std::string("\0;", 2), false, 2},
    {"f2", "\033OQ", std::string("\0<", 2), false, 2},
    {"f3", "\033OR", std::string("\0=", 2), false, 2},
    {"f5", "\033[15~", std::string("\0?", 2), false, 2},
    {"f7_scan_code_is_a", "\033[18~", std::string("\0A", 2), false, 1},
    {"f10", "\033[21~", std::string("\0D", 2), false, 2},
    {"vt52_up", "\033A", std::string("\0H", 2), true, 2},
    {"vt52_pf3", "\033R", std::string("\0=", 2), true, 2},
    {"ctrl_up_is_no_key", "\033[1;5A", "", false, 2},
    {"escape_then_up", "\033\033[A", std::string("\033\0H", 3), false, 2},
};

// Sends `keys` and then 1, the side key, and waits until cf has taken them
// all and waits for the next, all it wrote shown.
bool keys_then_side_1(pty_session &cf, const std::string &keys)
{
    cf.send(keys + "1");
    return cf.wait_for([&](const screen_model &s) {
        return s.row(6).find("Side = 1") != std::string::npos && waiting_for_a_key(cf.pid()) && all_output_read(cf);
    });
}

// Each sequence on the terminals that send it.
std::vector<std::tuple<sequence_case, const char *>> sent_by_terminals()
{
    std::vector<std::tuple<sequence_case, const char *>> rows;
    for (const sequence_case &c : sequences) {
        rows.emplace_back(c, "vt52");
        if (!c.vt52_only)
            rows.emplace_back(c, "ansi");
    }
    return rows;
}

std::string sequence_name(const testing::TestParamInfo<std::tuple<sequence_case, const char *>> &row)
{
    return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param);
}

class menu_sequence : public testing::TestWithParam<std::tuple<sequence_case, const char *>> {};

// At the menu a key's sequence is the key's two DOS codes, two turns of the
// command loop: the screen gets the very bytes those two codes give.
TEST_P(menu_sequence, acts_as_its_dos_codes)
{
    const auto &[c, mode] = GetParam();
    bool vt52 = std::string(mode) == "vt52";
    scratch_image image(2400);
    const std::vector<std::string> args = {"--terminal", mode, "-a", image.path(), "-b", image.path()};
    pty_session by_sequence(cf_binary, args), by_codes(cf_binary, args);
    ASSERT_TRUE(started(by_sequence) && started(by_codes));
    ASSERT_TRUE(until_waiting_for_a_key(by_sequence) && until_waiting_for_a_key(by_codes));
    std::size_t from_sequence = by_sequence.output().size(), from_codes = by_codes.output().size();
    ASSERT_TRUE(keys_then_side_1(by_sequence, c.sent)) << by_sequence.screen().dump();
    ASSERT_TRUE(keys_then_side_1(by_codes, c.dos_codes)) << by_codes.screen().dump();
    EXPECT_EQ(by_sequence.screen().row(6), status_line(c.drive_after, 0, 1, 1));
    EXPECT_EQ(by_sequence.screen().dump(), by_codes.screen().dump());
    if (vt52) {
        // Byte for byte, a prompt for each code and one for the side key.
        EXPECT_EQ(by_sequence.output().substr(from_sequence), by_codes.output().substr(from_codes));
        EXPECT_EQ(count_of(by_sequence.output(), "\rEnter Choice... ", from_sequence), c.dos_codes.size() + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(keys, menu_sequence, testing::ValuesIn(sent_by_terminals()), sequence_name);

class line_sequence : public testing::TestWithParam<std::tuple<sequence_case, const char *>> {};

// In a number line a sequence is refused whole, whatever key it names: no
// byte of it in the line or its echo, one bell in ANSI mode (and one for an
// ESC alone before it).
TEST_P(line_sequence, is_refused_whole)
{
    const auto &[c, mode] = GetParam();
    bool vt52 = std::string(mode) == "vt52";
    scratch_image image(2400);
    const std::vector<std::string> args = {"--terminal", mode, "-b", image.path()};
    pty_session with_sequence(cf_binary, args), without(cf_binary, args);
    std::size_t from_with = 0, from_without = 0;
    for (pty_session *cf : {&with_sequence, &without}) {
        ASSERT_TRUE(started(*cf));
        cf->send("S");
        ASSERT_TRUE(at_prompt(*cf, "Enter Beginning Sector...."));
        ASSERT_TRUE(until_waiting_for_a_key(*cf));
        (cf == &without ? from_without : from_with) = cf->output().size();
    }
    with_sequence.send("1" + c.sent + "2");
    without.send("12");
    for (pty_session *cf : {&with_sequence, &without})
        ASSERT_TRUE(cf->wait_for([&](const screen_model &s) {
            return s.row(20) == "Enter Beginning Sector.... 12" && waiting_for_a_key(cf->pid()) && all_output_read(*cf);
        })) << cf->screen().dump();
    EXPECT_EQ(count_of(with_sequence.output(), "\a", from_with), vt52 ? 0u : count_of(c.sent, "\033"));
    if (vt52) {
        EXPECT_EQ(with_sequence.output().substr(from_with), without.output().substr(from_without));
    }
    with_sequence.send("\r");
    EXPECT_TRUE(with_sequence.wait_for([](const screen_model &s) { return s.row(6) == status_line(2, 12, 0, 1); }))
        << with_sequence.screen().dump();
}

INSTANTIATE_TEST_SUITE_P(keys, line_sequence, testing::ValuesIn(sent_by_terminals()), sequence_name);

// An ESC with nothing after it at once is the key ESC, one turn of the
// menu; what comes later begins no sequence: [ and A are keys, A selects A:.
TEST(lone_escape, is_one_key_and_what_follows_later_is_keys)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"--terminal", "vt52", "-a", image.path(), "-b", image.path()});
    ASSERT_TRUE(started(cf) && until_waiting_for_a_key(cf));
    std::size_t from = cf.output().size();
    cf.send("\033");
    ASSERT_TRUE(cf.wait_for_output("^[", from));
    ASSERT_TRUE(cf.wait_for_output("\rEnter Choice... ", from));
    ASSERT_TRUE(until_waiting_for_a_key(cf));
    cf.send("[A");
    EXPECT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(6) == status_line(1, 0, 0, 1); }))
        << cf.screen().dump();
}

// From a file or a pipe every byte is a key, an ESC and what follows it too,
// as the bytes of a DOS file are.
TEST(keys_from_a_pipe, bytes_of_an_escape_sequence_are_keys_each)
{
    scratch_image image(2400);
    scratch_dir dir;
    run_command("printf '\\033[A1Q' | " + cf_binary + " -b " + image.path() + " > " + dir.file("screen"));
    EXPECT_EQ(screen_before_quit(read_file(dir.file("screen"))).row(6), status_line(1, 0, 1, 1));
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
