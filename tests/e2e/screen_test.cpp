// The ANSI screen in a terminal window: painted again when the window
// changes its size, a note in place of it while the window is too small,
// nothing sent that the terminal already shows, and a terminal that takes
// no more bytes does not hold up the read.
#include "e2e_support.h"

#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

bool same_screen(const screen_model &a, const screen_model &b)
{
    return a.dump() == b.dump() && a.cursor_row() == b.cursor_row() && a.cursor_column() == b.cursor_column();
}

// The read system calls of process `pid` so far (/proc/PID/io).
long reads_made(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = -1;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return -1;
}

void quit(pty_session &cf)
{
    cf.send("Q");
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

class ansi_window : public testing::Test {
protected:
    void SetUp() override
    {
        // The note's sign is the one of the window's locale.
        setenv("LC_ALL", "C.UTF-8", 1);
        cf_ = std::make_unique<pty_session>(cf_binary, std::vector<std::string>{"-b", image_.path()});
        ASSERT_TRUE(started(*cf_)) << cf_->screen().dump();
        cf_->send("1");
        ASSERT_TRUE(cf_->wait_for([](const screen_model &s) { return s.row(6) == status_line(2, 0, 1, 1); }));
    }
    scratch_image image_{2400};
    std::unique_ptr<pty_session> cf_;
};

// A window that clears itself on a resize gets the same screen back, at
// the prompt and during a read.
TEST_F(ansi_window, resize_paints_the_same_screen_again)
{
    screen_model before = cf_->screen();
    cf_->forget_screen();
    cf_->resize(30, 100);
    EXPECT_TRUE(cf_->wait_for([&](const screen_model &s) { return same_screen(s, before); })) << cf_->screen().dump();

    cf_->send("R");
    ASSERT_TRUE(cf_->wait_for([](const screen_model &s) {
        return s.row(20) == "Press any key to terminate..." && s.cursor_row() == 21;
    }));
    before = cf_->screen();
    cf_->forget_screen();
    cf_->resize(24, 80);
    EXPECT_TRUE(cf_->wait_for([&](const screen_model &s) { return same_screen(s, before); })) << cf_->screen().dump();
    cf_->send("x");
    ASSERT_TRUE(cf_->wait_for([](const screen_model &s) { return s.row(20) == "Enter Choice..."; }));
    quit(*cf_);
}

// Smaller than 80 x 24: the note alone, centred, while the program goes on;
// large enough again: the program's screen as it is by then.
TEST_F(ansi_window, too_small_shows_the_note_until_the_screen_fits)
{
    struct small {
        unsigned short rows, columns;
        int note_row;
        std::string note;
    };
    const small sizes[] = {{20, 60, 10, std::string(11, ' ') + "cf needs 80\u00d724; this terminal is 60\u00d720"},
                           {24, 79, 12, std::string(20, ' ') + "cf needs 80\u00d724; this terminal is 79\u00d724"},
                           {23, 90, 12, std::string(26, ' ') + "cf needs 80\u00d724; this terminal is 90\u00d723"}};
    for (const small &size : sizes) {
        cf_->resize(size.rows, size.columns);
        ASSERT_TRUE(cf_->wait_for([&](const screen_model &s) {
            for (int r = 1; r <= 24; ++r)
                if (s.row(r) != (r == size.note_row ? size.note : ""))
                    return false;
            return true;
        })) << size.columns << "x" << size.rows << "\n" << cf_->screen().dump();
    }
    // The program takes keys meanwhile; its screen is not shown.
    cf_->send("A");
    cf_->send("R");
    cf_->resize(24, 80);
    ASSERT_TRUE(cf_->wait_for([](const screen_model &s) {
        return s.row(6) == status_line(1, 0, 1, 1) && s.row(20) == "Press any key to terminate..." &&
               s.row(1) == "                    KORVANDEL v1.2" && s.cursor_row() == 21;
    })) << cf_->screen().dump();
    cf_->send("x");
    ASSERT_TRUE(cf_->wait_for([](const screen_model &s) { return s.row(20) == "Enter Choice..."; }));
    quit(*cf_);
}

// A pass whose outcome is the one shown sends nothing: fifty passes of a
// good image, not a byte.
TEST_F(ansi_window, a_read_that_changes_nothing_sends_nothing)
{
    cf_->send("R");
    ASSERT_TRUE(cf_->wait_for([](const screen_model &s) {
        return s.row(20) == "Press any key to terminate..." && s.cursor_row() == 21 && s.cursor_column() == 1;
    }));
    std::size_t from = cf_->output().size();
    long reads = reads_made(cf_->pid());
    ASSERT_TRUE(cf_->wait_for([&](const screen_model &) { return reads_made(cf_->pid()) >= reads + 50; }));
    EXPECT_EQ(cf_->output().substr(from), "");
    cf_->send("x");
    ASSERT_TRUE(cf_->wait_for([](const screen_model &s) { return s.row(20) == "Enter Choice..."; }));
    quit(*cf_);
}

// The terminal stops taking bytes (Ctrl-S): the read goes on, its outcomes
// merged while the terminal has no room; Ctrl-Q, and the latest shows.
TEST(ansi_terminal, that_takes_no_bytes_does_not_hold_up_the_read)
{
    scratch_dir dir;
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" 2>" + dir.file("err"), cf_binary, "-b",
                                      "sim:weak=0:4@0.5,seed=3,latency=2", "--log", dir.file("log")};
    pty_session cf("/bin/sh", shell);
    ASSERT_TRUE(started(cf));
    cf.send("R");
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(21) == "Data error"; }));
    cf.send("\x13"); // XOFF: the terminal's output stops, and writes find no room
    // The pass of the log's latest outcome line (ten a second at most).
    auto pass_logged = [&] {
        std::string log = read_file(dir.file("log"));
        std::size_t at = log.rfind("\"event\":\"outcome\"");
        return at == std::string::npos ? 0ul : std::stoul(log.substr(log.find("\"pass\":", at) + 7));
    };
    std::size_t stopped_at = pass_logged();
    // Hundreds more passes, about every other a change of the outcome: each
    // one a painting the terminal could not take.
    EXPECT_TRUE(cf.wait_for([&](const screen_model &) { return pass_logged() >= stopped_at + 1000; }, 30s))
        << "the read stopped when the terminal did";
    cf.send("\x11"); // XON
    cf.send("x");
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(20) == "Enter Choice..."; })) << cf.screen().dump();
    // The log's writer puts the stop line out a moment after the screen shows the menu.
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) {
        return read_file(dir.file("log")).find("\"event\":\"stop\"") != std::string::npos;
    }));
    // Row 21 shows what the last pass gave: the log's last outcome line,
    // turned over by each change the stop line says came after it (the
    // outcome has two values here, so each change turns it over).
    std::string log = read_file(dir.file("log"));
    std::size_t last = log.rfind("\"event\":\"outcome\"");
    ASSERT_NE(last, std::string::npos);
    bool failed = log.find("\"outcome\":\"failed\"", last) < log.find('\n', last);
    std::size_t unlogged = log.find("\"changes_since_last\":", log.rfind("\"event\":\"stop\""));
    ASSERT_NE(unlogged, std::string::npos) << log;
    failed ^= std::stoul(log.substr(unlogged + 21)) % 2 == 1;
    EXPECT_EQ(cf.screen().row(21), failed ? "Data error" : "");
    quit(cf);
}

} // namespace
