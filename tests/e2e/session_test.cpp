// The real program in a pseudo-terminal: the screen after each command, the
// continuous read on image files, and the terminal given back as it was.
#include "e2e_support.h"

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

// Runs the real program in a pseudo-terminal and checks three things: the modelled screen, the raw
// bytes sent and the terminal's modes. The program is a separate process, so a test sends keys,
// waits until a row, a byte sequence or a mode shows that they took effect, and only then
// compares. Tests on this fixture call start() before they use cf_ or before_, unless they build a
// session of their own. The signal cases reuse the fixture with a table of signals and prompts,
// while the ANSI tests stand alone and look at the alternate screen as well.
class vt52_session : public testing::Test {
protected:
    scratch_image image_{2400};
    // Both drives name the same image, so a command that changes the drive still reads good data.
    // before_ takes the modes from before the program changed them, which is what the tests
    // compare with after an exit or a stop. Tests that send SIGTSTP pass true for stoppable.
    void start(bool stoppable = false)
    {
        std::vector<std::string> args = {"--terminal", "vt52", "-a", image_.path(), "-b", image_.path()};
        cf_ = std::make_unique<pty_session>(cf_binary, args, stoppable);
        before_ = cf_->initial_modes();
        ASSERT_TRUE(started(*cf_)) << cf_->screen().dump();
    }
    std::unique_ptr<pty_session> cf_;
    termios before_{};
};

TEST_F(vt52_session, start_up_screen_rows_1_to_21)
{
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", image_.path()});
    ASSERT_TRUE(started(cf)) << cf.screen().dump();
    const screen_model &s = cf.screen();
    EXPECT_EQ(s.row(1), "                    KORVANDEL v1.2");
    EXPECT_EQ(s.row(6), start_status);
    EXPECT_EQ(s.row(9), "                 (0) - Select Side 0 (Single Sided Floppy)");
    EXPECT_EQ(s.row(15), "                 (R) - Read Sector(s) Continously");
    EXPECT_EQ(s.row(17), "                 (Q) - Quit");
    EXPECT_EQ(s.row(21), "");
    // The prompt "Enter Choice... " is 16 characters long with its trailing space, so the cursor
    // waits in column 17 of row 20.
    EXPECT_EQ(s.cursor_row(), 20);
    EXPECT_EQ(s.cursor_column(), 17);
    // Keys arrive one at a time and are not echoed by the terminal.
    termios during = cf.modes();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    // ISIG stays on, so the terminal still turns its interrupt, quit and suspend keys into signals
    // while other keys arrive singly.
    EXPECT_NE(during.c_lflag & ISIG, 0u);
}

TEST_F(vt52_session, commands_change_status_line)
{
    start();
    ASSERT_TRUE(command(*cf_, "A"));
    // The arguments of status_line follow the commands: drive (1 for A, 2 for B), first sector,
    // side, number of sectors.
    EXPECT_EQ(cf_->screen().row(6), status_line(1, 0, 0, 1));
    ASSERT_TRUE(command(*cf_, "b"));
    EXPECT_EQ(cf_->screen().row(6), status_line(2, 0, 0, 1));
    ASSERT_TRUE(command(*cf_, "1"));
    EXPECT_EQ(cf_->screen().row(6), status_line(2, 0, 1, 1));

    cf_->send("S");
    ASSERT_TRUE(cf_->wait_for([](const screen_model &s) { return s.row(20) == "Enter Beginning Sector...."; }));
    // Line editing while the number is typed; cf turns it on just after the prompt.
    ASSERT_TRUE(cf_->wait_for_modes([](const termios &t) { return (t.c_lflag & ICANON) != 0; }))
        << "no line editing at the number prompt";
    // Typed with a correction: the terminal's line editing erases the 9.
    std::size_t from = cf_->output().size();
    // 0x7f erases the 9, which leaves 2000 for the status line. The offset in from is taken before
    // sending, because the prompt waited for next has already appeared earlier in the output.
    cf_->send("20009\x7f\r");
    ASSERT_TRUE(cf_->wait_for_output("Enter Choice... ", from));
    EXPECT_EQ(cf_->screen().row(6), status_line(2, 2000, 1, 1));
    // Keys are single again.
    EXPECT_TRUE(cf_->wait_for_modes([](const termios &t) { return (t.c_lflag & ICANON) == 0; }));

    cf_->send("n");
    ASSERT_TRUE(cf_->wait_for([](const screen_model &s) {
        return s.row(20) == "Enter Number Of Sectors To Read....";
    }));
    ASSERT_TRUE(cf_->wait_for_modes([](const termios &t) { return (t.c_lflag & ICANON) != 0; }));
    from = cf_->output().size();
    // Only the leading number counts: the text after 100 is dropped without an error, and the
    // count becomes 100.
    cf_->send("100 and more\r");
    ASSERT_TRUE(cf_->wait_for_output("Enter Choice... ", from));
    EXPECT_EQ(cf_->screen().row(6), status_line(2, 2000, 1, 100));
    ASSERT_TRUE(command(*cf_, "0"));
    // Going back to side 0 also moves the first sector, here from 2000 to 833, while the count of
    // 100 is kept.
    EXPECT_EQ(cf_->screen().row(6), status_line(2, 833, 0, 100));
    // The typed line ended on row 21.
    EXPECT_EQ(cf_->screen().row(21), "");

    cf_->send("Q");
    int status = cf_->wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(vt52_session, continuous_read_of_good_image_keeps_row_21_blank)
{
    start();
    std::size_t from = cf_->output().size();
    cf_->send("R");
    // Two blank outcomes directly after one another show that the read repeats by itself; a single
    // one could come from a read that ran once.
    ASSERT_TRUE(cf_->wait_for_output(outcome_bytes("") + outcome_bytes(""), from)) << cf_->screen().dump();
    EXPECT_EQ(cf_->screen().row(20), "Press any key to terminate...");
    EXPECT_EQ(cf_->screen().row(21), "");
    // The drive is open for reading only, while the test runs.
    EXPECT_EQ(access_modes(cf_->pid(), image_.path()), std::vector<int>{O_RDONLY});
    from = cf_->output().size();
    // All three keys go out in one write, so y and z are already on their way when x ends the
    // read. They have to be discarded, or they would be taken as commands at the prompt.
    cf_->send("xyz");
    ASSERT_TRUE(cf_->wait_for_output("Enter Choice... ", from));
    // The keys that ended the test did not become commands: the next key is
    // the next command, and nothing before it was echoed at the prompt.
    ASSERT_TRUE(command(*cf_, "A"));
    ASSERT_TRUE(cf_->wait_for([](const screen_model &s) { return s.row(6) == status_line(1, 0, 0, 1); }));
    // A leftover key would be echoed right behind the prompt, so these byte sequences would give
    // it away even after the screen was painted over.
    EXPECT_EQ(count_of(cf_->output(), "Enter Choice... y", from), 0u);
    EXPECT_EQ(count_of(cf_->output(), "Enter Choice... z", from), 0u);
}

TEST_F(vt52_session, absent_image_is_drive_not_ready_until_it_returns)
{
    start();
    std::string away = image_.path() + ".away";
    // The file is moved only after start-up, so its absence is met by the read and not by the
    // opening checks of the session.
    ASSERT_EQ(std::rename(image_.path().c_str(), away.c_str()), 0);
    std::size_t from = cf_->output().size();
    cf_->send("R");
    ASSERT_TRUE(cf_->wait_for([](const screen_model &s) { return s.row(21) == "Drive not ready"; }))
        << cf_->screen().dump();
    ASSERT_EQ(std::rename(away.c_str(), image_.path().c_str()), 0);
    from = cf_->output().size();
    // A blank outcome after the file is back, with no key sent in between, shows that the same
    // read recovered by itself.
    ASSERT_TRUE(cf_->wait_for_output(outcome_bytes(""), from));
    EXPECT_EQ(cf_->screen().row(21), "");
    cf_->send(" ");
    ASSERT_TRUE(cf_->wait_for_output("Enter Choice... ", from));
}

TEST_F(vt52_session, run_past_end_of_image_is_sector_not_found_and_stays_on_row_21)
{
    scratch_image small(1000);
    // This session replaces start(), since it needs the shorter image. Sector 1100 lies past the
    // end of 1000, yet the prompt accepts it and the error shows only once the read runs.
    cf_ = std::make_unique<pty_session>(cf_binary, std::vector<std::string>{"--terminal", "vt52", "-b", small.path()});
    ASSERT_TRUE(started(*cf_));
    ASSERT_TRUE(enter_number(*cf_, "S", "1100"));
    cf_->send("R");
    ASSERT_TRUE(cf_->wait_for([](const screen_model &s) { return s.row(21) == "Sector not found"; }));
    std::size_t from = cf_->output().size();
    cf_->send("k");
    ASSERT_TRUE(cf_->wait_for_output("Enter Choice... ", from));
    // Ending the read repaints the prompt on row 20 but leaves the last outcome on row 21.
    EXPECT_EQ(cf_->screen().row(21), "Sector not found");
}

TEST_F(vt52_session, quit_gives_back_terminal_modes_and_clears)
{
    start();
    cf_->send("q");
    int status = cf_->wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    termios after = cf_->modes();
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
    // The clear sequence has to be the very last output; anything written after it would stay on
    // the user's screen.
    EXPECT_EQ(cf_->output().substr(cf_->output().size() - 2), "\033E");
    for (int r = 1; r <= 24; ++r)
        EXPECT_EQ(cf_->screen().row(r), "");
}

// The pointers are not owned. The strings must outlive the test run, because the parameters are
// used long after the table is built.
struct signal_case {
    const char *name;
    int sig;
    const char *during; // keys that lead to where the signal arrives
    const char *row_20; // what the prompt line shows there
};

class ending_signal : public vt52_session, public testing::WithParamInterface<signal_case> {};

TEST_P(ending_signal, restores_terminal_and_ends_by_the_signal)
{
    start();
    std::size_t from = cf_->output().size();
    cf_->send(GetParam().during);
    const std::string row_20 = GetParam().row_20;
    ASSERT_TRUE(cf_->wait_for([&](const screen_model &s) { return s.row(20) == row_20; })) << cf_->screen().dump();
    // The signal must arrive in the state its case names. The row text alone appears slightly too
    // early, so the read is awaited by its first outcome and a number prompt by the return of line
    // editing.
    if (row_20 == "Press any key to terminate...") { // a pass is done: the read runs
        ASSERT_TRUE(cf_->wait_for_output(outcome_bytes(""), from));
    } else if (row_20 != "Enter Choice...") { // the line is being edited
        ASSERT_TRUE(cf_->wait_for_modes([](const termios &t) { return (t.c_lflag & ICANON) != 0; }));
    }
    kill(cf_->pid(), GetParam().sig);
    int status = cf_->wait_exit();
    // The process must die by the signal itself. An exit with a code, even 128 plus the signal
    // number, fails here.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), GetParam().sig);
    termios after = cf_->modes();
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    // Signal 0 only asks whether the process exists. An unreaped child would still count as
    // existing, so this relies on wait_exit having collected it.
    EXPECT_NE(kill(cf_->pid(), 0), 0) << "something keeps running";
}

// SIGHUP and SIGTERM at each prompt and during the read; SIGINT and SIGQUIT too.
std::vector<signal_case> ending_signal_cases()
{
    struct place {
        const char *name, *keys, *row_20;
    };
    const place places[] = {{"at_prompt", "", "Enter Choice..."},
                            {"at_first_sector_prompt", "S", "Enter Beginning Sector...."},
                            {"at_count_prompt", "N", "Enter Number Of Sectors To Read...."},
                            {"during_read", "R", "Press any key to terminate..."}};
    struct named_signal {
        const char *name;
        int sig;
    };
    const named_signal signals[] = {{"hup", SIGHUP}, {"term", SIGTERM}, {"int", SIGINT}, {"quit", SIGQUIT},
                                    {"pipe", SIGPIPE}};
    // Static, so that the c_str() pointers in the cases stay valid after the return.
    static std::vector<std::string> names;
    // Five signals times four places make 20 names. Without the room reserved, growth would move
    // the strings, and pointers to short ones kept inside the string object would dangle. Raise
    // the number when adding a signal or a place.
    names.reserve(20);
    std::vector<signal_case> cases;
    for (const named_signal &sig : signals)
        for (const place &where : places) {
            names.push_back(std::string(sig.name) + "_" + where.name);
            cases.push_back({names.back().c_str(), sig.sig, where.keys, where.row_20});
        }
    return cases;
}

// The test name comes from the case, such as hup_at_prompt. It must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, ending_signal, testing::ValuesIn(ending_signal_cases()),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(vt52_session, stop_and_continue_give_terminal_back_and_take_it_again)
{
    start(true);
    kill(cf_->pid(), SIGTSTP);
    // The modes may be compared only once the process is in state T, since it restores them on its
    // way to stopping.
    ASSERT_TRUE(cf_->wait_for_state([](char state) { return state == 'T'; })) << "cf did not stop";
    // Stopped, cf has given the terminal back as it found it.
    EXPECT_EQ(cf_->modes().c_lflag, before_.c_lflag);
    EXPECT_EQ(cf_->modes().c_iflag, before_.c_iflag);
    kill(cf_->pid(), SIGCONT);
    ASSERT_TRUE(cf_->wait_for_modes([&](const termios &t) { return (t.c_lflag & (ICANON | ECHO)) == 0; }))
        << "cf did not take the terminal again";
    ASSERT_TRUE(command(*cf_, "1"));
    EXPECT_EQ(cf_->screen().row(6), status_line(2, 0, 1, 1));
}

TEST(ansi_session, translates_for_ansi_terminal_on_alternate_screen)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"-b", image.path()});
    ASSERT_TRUE(started(cf)) << cf.screen().dump();
    EXPECT_TRUE(cf.screen().on_alternate_screen());
    // ESC Y is the VT52 cursor address, so finding it would mean that a sequence went out
    // untranslated.
    EXPECT_EQ(cf.output().find("\033Y"), std::string::npos);
    EXPECT_EQ(cf.screen().row(1), "                    KORVANDEL v1.2");
    EXPECT_EQ(cf.screen().row(6), start_status);
    // An escape typed as a command starts no sequence: the next command
    // shows as it should, and the prompt is whole again.
    cf.send("\033A");
    // The escape is consumed as a command of its own and A still selects drive 1. Echoed raw, the
    // two would form a cursor movement.
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(6) == status_line(1, 0, 0, 1); }))
        << cf.screen().dump();
    EXPECT_EQ(cf.screen().row(20), "Enter Choice...");
    EXPECT_EQ(cf.screen().row(1), "                    KORVANDEL v1.2");
    cf.send("Q");
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_FALSE(cf.screen().on_alternate_screen());
    // Leaving the alternate screen is the last thing sent, and that sequence is 8 bytes long.
    EXPECT_EQ(cf.output().substr(cf.output().size() - 8), "\033[?1049l");
}

} // namespace

namespace {

using namespace std::chrono_literals;

TEST(ansi_session, ctrl_z_and_fg_bring_the_whole_screen_back)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"-b", image.path()}, true);
    ASSERT_TRUE(started(cf));
    // Side 1 makes the status line differ from the one at start-up, so the check after the stop
    // can tell the current screen from a fresh one.
    cf.send("1");
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(6) == status_line(2, 0, 1, 1); }));
    cf.send("R");
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(20) == "Press any key to terminate..."; }));
    kill(cf.pid(), SIGTSTP);
    ASSERT_TRUE(cf.wait_for_state([](char state) { return state == 'T'; })) << "cf did not stop";
    // The shell's screen while stopped.
    EXPECT_TRUE(cf.wait_for([](const screen_model &m) { return !m.on_alternate_screen(); }));
    kill(cf.pid(), SIGCONT);
    std::size_t from = cf.output().size();
    ASSERT_TRUE(cf.wait_for_output("\033[?1049h", from)) << "cf did not take its screen again";
    ASSERT_TRUE(cf.wait_for([](const screen_model &m) { return m.row(20) == "Press any key to terminate..."; }))
        << cf.screen().dump();
    const screen_model &s = cf.screen();
    ASSERT_TRUE(s.on_alternate_screen());
    EXPECT_EQ(s.row(1), "                    KORVANDEL v1.2");
    EXPECT_EQ(s.row(6), status_line(2, 0, 1, 1));
    EXPECT_EQ(s.row(17), "                 (Q) - Quit");
    EXPECT_EQ(s.row(20), "Press any key to terminate...");
    // The passes go on writing on row 21, not wherever the shell left the cursor.
    EXPECT_EQ(s.cursor_row(), 21);
    cf.send("x");
    ASSERT_TRUE(cf.wait_for([](const screen_model &m) { return m.row(20) == "Enter Choice..."; }));
    EXPECT_EQ(cf.screen().row(1), "                    KORVANDEL v1.2");
}

} // namespace
