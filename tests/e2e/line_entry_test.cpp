// Number lines on a terminal: keys typed ahead of a line's Enter count as
// if typed one at a time, and a line never runs past its row.
#include "e2e_support.h"

#include <csignal>
#include <sys/wait.h>

namespace {

const std::string s_prompt = "Enter Beginning Sector.... ", n_prompt = "Enter Number Of Sectors To Read.... ";

std::vector<std::string> session_args(const std::string &mode, const scratch_image &image)
{
    return {"--terminal", mode, "-a", image.path(), "-b", image.path()};
}

// Each key once cf has taken the one before, shown what it does, and waits
// for the next.
bool type_one_at_a_time(pty_session &cf, const std::string &keys)
{
    for (char key : keys) {
        if (!until_waiting_for_a_key(cf))
            return false;
        long reads = reads_made(cf.pid());
        cf.send(std::string(1, key));
        if (!cf.wait_for([&](const screen_model &) { return reads_made(cf.pid()) > reads; }))
            return false;
    }
    return until_waiting_for_a_key(cf);
}

struct script_case {
    const char *name;
    const char *keys;
    int drive, sector, side, count;
};

class typed_ahead : public testing::TestWithParam<std::tuple<script_case, const char *>> {};

TEST_P(typed_ahead, keys_in_one_write_end_as_typed_one_at_a_time)
{
    const auto &[script, mode] = GetParam();
    scratch_image image(2400);
    pty_session slow(cf_binary, session_args(mode, image));
    ASSERT_TRUE(started(slow) && until_waiting_for_a_key(slow));
    long before = reads_made(slow.pid());
    ASSERT_TRUE(type_one_at_a_time(slow, script.keys)) << slow.screen().dump();
    const long reads = reads_made(slow.pid()) - before; // a key a read
    EXPECT_EQ(slow.screen().row(6), status_line(script.drive, script.sector, script.side, script.count));

    pty_session fast(cf_binary, session_args(mode, image));
    ASSERT_TRUE(started(fast) && until_waiting_for_a_key(fast));
    before = reads_made(fast.pid());
    fast.send(script.keys);
    // Done once it has read as many keys and waits, with all it wrote shown.
    ASSERT_TRUE(fast.wait_for([&](const screen_model &) {
        return reads_made(fast.pid()) - before == reads && waiting_for_a_key(fast.pid()) && all_output_read(fast);
    })) << fast.screen().dump();
    EXPECT_EQ(fast.screen().dump(), slow.screen().dump());
    EXPECT_EQ(fast.screen().cursor_row(), slow.screen().cursor_row());
    EXPECT_EQ(fast.screen().cursor_column(), slow.screen().cursor_column());
    // Still taking keys: the next command works in both.
    const std::string next = status_line(3 - script.drive, script.sector, script.side, script.count);
    for (pty_session *cf : {&slow, &fast}) {
        cf->send(script.drive == 1 ? "B" : "A");
        EXPECT_TRUE(cf->wait_for([&](const screen_model &s) { return s.row(6) == next; })) << cf->screen().dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    scripts, typed_ahead,
    testing::Combine(
        testing::Values(script_case{"side_first_sector_and_count", "1S1500\rN10\r", 2, 1500, 1, 10},
                        script_case{"side_and_drive_after_a_number", "S7\r1a", 1, 7, 1, 1},
                        script_case{"edited_numbers_then_side_and_drive", "1S2000\x7f\x7f" "99\rN5\x15" "42\r0B", 2,
                                    932, 0, 42},
                        script_case{"text_after_a_number_and_no_command", "N3\rxS12 and text\rA", 1, 12, 0, 3},
                        script_case{"ctrl_d_ends_a_line", "S33\x04N\x04" "b", 2, 33, 0, 1}),
        testing::Values("vt52", "ansi")),
    [](const auto &row) { return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param); });

// The keys waiting when a continuous read stops are all dropped, numbers
// and commands among them: the read stopped, nothing else happened.
TEST(typed_ahead_of_a_read, every_waiting_key_is_dropped_when_the_read_stops)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, session_args("vt52", image));
    ASSERT_TRUE(started(cf));
    std::size_t from = cf.output().size();
    cf.send("RS5\rN9\r1A");
    ASSERT_TRUE(cf.wait_for_output("Press any key to terminate...", from));
    ASSERT_TRUE(cf.wait_for_output("\rEnter Choice... ", cf.output().find("Press any key", from)));
    ASSERT_TRUE(command(cf, "x"));
    EXPECT_EQ(cf.screen().row(6), start_status);
    EXPECT_EQ(count_of(cf.output(), "Enter Beginning", from), 0u);
}

// The keyboard is watched from the first read on; a later read still looks
// at what waits before its first pass.
TEST(typed_ahead_of_a_read, a_key_typed_with_r_runs_no_pass_in_a_later_read)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, session_args("vt52", image));
    ASSERT_TRUE(started(cf));
    std::size_t first = cf.output().size();
    cf.send("R");
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) { return outcome_lines(cf.output(), first).size() >= 3; }));
    ASSERT_TRUE(command(cf, "x"));
    for (int read = 0; read < 5; ++read) {
        std::size_t from = cf.output().size();
        cf.send("Rx");
        ASSERT_TRUE(cf.wait_for_output("Press any key to terminate...", from));
        ASSERT_TRUE(cf.wait_for_output("\rEnter Choice... ", cf.output().find("Press any key", from)));
        EXPECT_TRUE(outcome_lines(cf.output(), from).empty()) << "read " << read;
    }
}

// Ctrl-Z and fg in the middle of a line: the screen comes back with what
// was typed, the keys stay single and unechoed, and the line goes on.
TEST(line_across_a_stop, keeps_what_was_typed)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, session_args("ansi", image), true);
    ASSERT_TRUE(started(cf));
    cf.send("S12");
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(20) == "Enter Beginning Sector.... 12"; }));
    kill(cf.pid(), SIGTSTP);
    ASSERT_TRUE(cf.wait_for_state([](char state) { return state == 'T'; })) << "cf did not stop";
    EXPECT_TRUE(cf.wait_for([](const screen_model &m) { return !m.on_alternate_screen(); }));
    kill(cf.pid(), SIGCONT);
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) {
        return s.on_alternate_screen() && s.row(20) == "Enter Beginning Sector.... 12";
    })) << cf.screen().dump();
    EXPECT_EQ(cf.modes().c_lflag & (ICANON | ECHO), 0u);
    cf.send("34\r");
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(6) == status_line(2, 1223, 0, 1); }))
        << cf.screen().dump();
    ASSERT_TRUE(enter_number(cf, "S", "1\x7f" "7"));
    EXPECT_EQ(cf.screen().row(6), status_line(2, 7, 0, 1));
}

// Keys typed at a terminal, the screen sent to a file: the file holds the
// program's bytes alone, as from keys in a file, and the typed line shows
// on the terminal as its own echo showed it.
TEST(line_with_screen_in_a_file, echo_goes_to_the_keys_terminal)
{
    scratch_image image(2400);
    scratch_dir dir;
    const std::string screen = dir.file("screen.vt52");
    pty_session cf("/bin/sh", {"-c", "exec \"$0\" \"$@\" > " + screen, cf_binary, "-b", image.path()});
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) { return read_file(screen).ends_with("Enter Choice... "); }));
    cf.send("S129\x7f\r");
    ASSERT_TRUE(cf.wait_for_output("129\b \b\r\n"));
    cf.send("Q");
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(cf.output(), "129\b \b\r\n");

    const std::string keys = dir.file("keys"), from_file = dir.file("from_file.vt52");
    run_command("printf 'S12\\nQ' > " + keys);
    ASSERT_EQ(std::system((cf_binary + " -b " + image.path() + " < " + keys + " > " + from_file).c_str()), 0);
    EXPECT_EQ(read_file(screen), read_file(from_file));
    EXPECT_EQ(screen_before_quit(read_file(screen)).row(6), status_line(2, 12, 0, 1));
}

struct room_case {
    const char *name;
    const char *mode;
    const char *command;
    const std::string *prompt;
    std::size_t room;
};

class line_room : public testing::TestWithParam<room_case> {};

// Keys past column 55, the last that the prompt's row is cleared on, are
// not taken (a bell each in ANSI mode), the screen never scrolls, erasing on
// the line's last column erases there, and the next prompt shows alone.
TEST_P(line_room, a_line_takes_what_the_prompt_row_clears)
{
    const room_case &c = GetParam();
    scratch_image image(2400);
    pty_session cf(cf_binary, session_args(c.mode, image));
    ASSERT_TRUE(started(cf));
    cf.send(c.command);
    ASSERT_TRUE(cf.wait_for([&](const screen_model &s) { return s.full_row(20).starts_with(*c.prompt); }));
    std::size_t from = cf.output().size();
    const std::string line = "3" + std::string(c.room - 1, '0');
    cf.send(line + "77777" + std::string(150, '\0'));
    const std::string full = *c.prompt + line;
    ASSERT_TRUE(cf.wait_for([&](const screen_model &s) { return s.row(20) == full; })) << cf.screen().dump();
    // The last character is on column 55; the screen is where it was.
    ASSERT_EQ(full.size(), 55u);
    EXPECT_EQ(cf.screen().row(1), "                    KORVANDEL v1.2");
    EXPECT_EQ(cf.screen().row(6), start_status);
    bool ansi = std::string(c.mode) == "ansi";
    EXPECT_TRUE(cf.wait_for([&](const screen_model &) { return count_of(cf.output(), "\a", from) == (ansi ? 155u : 0u); }))
        << count_of(cf.output(), "\a", from) << " bells";
    // The last column erased, and typed again.
    cf.send("\x7f");
    ASSERT_TRUE(cf.wait_for([&](const screen_model &s) { return s.row(20) == full.substr(0, 54); }));
    cf.send("5");
    ASSERT_TRUE(cf.wait_for([&](const screen_model &s) { return s.row(20) == full.substr(0, 54) + "5"; }));
    cf.send("\r");
    // The prompt's own blanking covers 55 columns, and so the whole line: the prompt alone.
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(20) == "Enter Choice..."; }))
        << cf.screen().dump();
    // 3000...05 is beyond 65535: the largest the prompt takes.
    EXPECT_EQ(cf.screen().row(6), std::string(c.command) == "S" ? status_line(2, 1223, 0, 1) : status_line(2, 0, 0, 100));
    EXPECT_EQ(cf.screen().row(1), "                    KORVANDEL v1.2");
    // The same prompt again shows no old digits either.
    cf.send(c.command);
    const std::string prompt = c.prompt->substr(0, c.prompt->size() - 1);
    EXPECT_TRUE(cf.wait_for([&](const screen_model &s) { return s.row(20) == prompt; })) << cf.screen().dump();
}

INSTANTIATE_TEST_SUITE_P(prompts, line_room,
                         testing::Values(room_case{"first_sector_vt52", "vt52", "S", &s_prompt, 28},
                                         room_case{"first_sector_ansi", "ansi", "S", &s_prompt, 28},
                                         room_case{"count_vt52", "vt52", "N", &n_prompt, 19},
                                         room_case{"count_ansi", "ansi", "N", &n_prompt, 19}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
