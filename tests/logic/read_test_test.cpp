// The continuous read: one key poll, one read and one outcome per pass.
#include "fake/run_program.h"
#include "src/cf.h"
#include "src/read_test.h"
#include "src/test_state.h"

#include <gtest/gtest.h>

namespace {

// Runs the R command against scripted read outcomes and checks the bytes printed, the requests
// made, the order of events and the buffer size. run_read loads the fake with outcomes, a number
// of passes and the keys that follow, runs the command loop and returns the fake for inspection.
// Expected output is put together from two helpers that both give a carriage return, 30 columns
// and a carriage return, so that a new outcome covers the whole of the one before.
const std::string blank_outcome = "\r" + std::string(30, ' ') + "\r";

// The text may have at most 30 characters, since the number of blanks is an unsigned difference.
// The longest in use has 28 and gets two blanks.
std::string failed_outcome(const std::string &text) { return "\r" + text + std::string(30 - text.size(), ' ') + "\r"; }

struct code_case {
    // Full 16 bits, so that a row can fill the high byte as well: 0x8002 must show the text of 2.
    std::uint16_t code;
    const char *text;
};

// Declared ahead of its definition because the first test already calls it. The default key is the
// one that stops the read.
fake_platform &run_read(std::vector<read_outcome> outcomes, int passes, const std::string &keys_during = "x");

class error_texts : public testing::TestWithParam<code_case> {};

TEST_P(error_texts, failed_pass_shows_the_text_of_its_code_on_row_21)
{
    fake_platform &f = run_read({{true, GetParam().code}}, 1);
    // The escape sequences at both ends are the clears at start-up and at quit; the single outcome
    // stands between them.
    EXPECT_EQ(f.console, "\033E" + failed_outcome(GetParam().text) + "\033E");
    EXPECT_EQ(screen_before_quit(f.screen).row(21), GetParam().text);
}

// The name uses the decimal value of the whole code, so 0x8002 and 2 give the different names
// code_32770 and code_2.
INSTANTIATE_TEST_SUITE_P(cases, error_texts,
                         testing::Values(code_case{0, "Write-protect error"}, code_case{1, "Unknown unit"},
                                         code_case{2, "Drive not ready"}, code_case{3, "Unknown command"},
                                         code_case{4, "Data error"}, code_case{5, "Bad request structure length"},
                                         code_case{6, "Seek error"}, code_case{7, "Unknown media type"},
                                         code_case{8, "Sector not found"}, code_case{9, "Printer out of paper"},
                                         code_case{10, "Write fault"}, code_case{11, "Read fault"},
                                         code_case{12, "General failure"}, code_case{13, "Unknown error"},
                                         code_case{255, "Unknown error"},
                                         // The controller status in the high byte is not shown.
                                         code_case{0x8002, "Drive not ready"}, code_case{0x010D, "Unknown error"}),
                         [](const auto &row) { return "code_" + std::to_string(row.param.code); });

// Runs R with the given read outcomes; the key arrives after `passes` passes.
fake_platform &run_read(std::vector<read_outcome> outcomes, int passes, const std::string &keys_during)
{
    reset_fake();
    fake().outcomes = std::move(outcomes);
    // Counts the polls that find no key. With 4, four reads take place and the fifth poll ends the
    // test.
    fake().passes_before_key = passes;
    fake().keys = {'R'};
    for (char key : keys_during)
        fake().keys.push_back(static_cast<std::uint8_t>(key));
    // Comes after the keys that stop the read, because those are discarded and the program still
    // needs a command to end it.
    fake().keys.push_back('Q');
    // The R is taken at once; the keys after it wait until the passes are done.
    command_loop();
    // The reference is to the shared fake, so its contents last only until the next reset.
    return fake();
}

TEST(continuous_read, key_already_waiting_runs_no_pass)
{
    fake_platform &f = run_read({}, 0);
    // The poll comes before the read, so a waiting key prevents even the first one.
    EXPECT_TRUE(f.reads.empty());
    EXPECT_NE(f.screen.find("\rPress any key to terminate...\r\n"), std::string::npos);
    EXPECT_EQ(f.buffers_held, 0);
    // One buffer is obtained although nothing is read: 1 sector of 512 bytes.
    EXPECT_EQ(f.buffer_sizes, std::vector<std::uint16_t>{512});
    // The waiting key was drained, so the Q after it ended the program.
    EXPECT_TRUE(f.keys.empty());
}

TEST(continuous_read, polls_before_every_pass_and_repeats_the_same_request)
{
    fake_platform &f = run_read({}, 4);
    // Stops the test on a wrong number, since reads[0] is used below.
    ASSERT_EQ(f.reads.size(), 4u);
    for (const fake_read &read : f.reads) {
        EXPECT_EQ(read.drive_index, 1); // drive B
        EXPECT_EQ(read.first_sector, 0);
        EXPECT_EQ(read.count, 1);
        // The same address in each pass shows that the buffer is not obtained anew for every read.
        EXPECT_EQ(read.buffer, f.reads[0].buffer);
    }
    // poll, read, print for each pass, then the poll that finds the key.
    std::vector<std::string> pass_events;
    // Events before the first read belong to start-up and the prompts, so collecting starts at
    // that read.
    bool started = false;
    for (const std::string &event : f.events) {
        if (event == "read")
            started = true;
        // Four passes of three events make 12; what follows the last poll belongs to the end of
        // the test.
        if (started && pass_events.size() < 12)
            pass_events.push_back(event);
    }
    std::vector<std::string> expected = {"read", "print", "poll", "read", "print", "poll",
                                         "read", "print", "poll", "read", "print", "poll"};
    EXPECT_EQ(pass_events, expected);
}

TEST(continuous_read, keys_pressed_during_the_test_are_all_discarded)
{
    fake_platform &f = run_read({}, 2, "S1N");
    // None of S, 1, N became a command.
    EXPECT_EQ(state.side, 0);
    // An S taken as a command would have printed this prompt.
    EXPECT_EQ(f.screen.find("Enter Beginning Sector"), std::string::npos);
    EXPECT_EQ(f.reads.size(), 2u);
}

TEST(continuous_read, alternating_outcomes_flip_row_21)
{
    // Three outcomes serve four passes: the fourth pass gets the first one again, so "Data error"
    // closes the expected text. The 0x0100 added to the third code must not change its text.
    fake_platform &f = run_read({{true, dos::data_error}, {false, 0}, {true, 0x0100 | dos::sector_not_found}}, 4);
    std::string expected = failed_outcome("Data error") + blank_outcome + failed_outcome("Sector not found") +
                           failed_outcome("Data error");
    EXPECT_EQ(f.console, "\033E" + expected + "\033E");
    // Row 21 keeps the last outcome after the test.
    screen_model screen = screen_before_quit(f.screen);
    EXPECT_EQ(screen.row(21), "Data error");
    EXPECT_EQ(screen.row(20), "Enter Choice... Q");
}

TEST(continuous_read, each_outcome_is_32_characters)
{
    fake_platform &f = run_read({{true, dos::bad_request_length}, {true, 13}, {false, 0}}, 3);
    EXPECT_EQ(f.console, "\033E" + failed_outcome("Bad request structure length") + failed_outcome("Unknown error") +
                             blank_outcome + "\033E");
    // What the program wrote: carriage return, 30 columns, carriage return a
    // pass, the longest text too.
    std::string passes = f.console.substr(2, f.console.size() - 4);
    // The two-byte clears at both ends are cut off, which leaves 3 * 32 = 96 bytes. The size has
    // to be right before the loop looks at byte at + 31.
    ASSERT_EQ(passes.size(), 3 * 32u) << passes;
    for (std::size_t at = 0; at < passes.size(); at += 32)
        EXPECT_EQ(std::string() + passes[at] + passes[at + 31], "\r\r") << at;
}

TEST(continuous_read, count_of_zero_asks_for_zero_sectors)
{
    reset_fake();
    fake().keys = {'N', 'R', 'x'};
    fake().lines = {"0"};
    fake().passes_before_key = 2;
    command_loop();
    // The size follows the count, 0 * 512 = 0, and the passes run all the same.
    EXPECT_EQ(fake().buffer_sizes, std::vector<std::uint16_t>{0});
    ASSERT_EQ(fake().reads.size(), 2u);
    EXPECT_EQ(fake().reads[0].count, 0);
}

TEST(continuous_read, reads_the_chosen_run)
{
    reset_fake();
    // Side 1 is chosen first, because on side 0 an entry of 2000 would be cut to 1223.
    fake().keys = {'1', 'S', 'N', 'A', 'R', 'x'};
    fake().lines = {"2000", "100"};
    fake().passes_before_key = 1;
    command_loop();
    ASSERT_EQ(fake().reads.size(), 1u);
    EXPECT_EQ(fake().reads[0].drive_index, 0);
    EXPECT_EQ(fake().reads[0].first_sector, 2000);
    EXPECT_EQ(fake().reads[0].count, 100);
    // 100 * 512 = 51200 fits an unsigned 16-bit size but not a signed one.
    EXPECT_EQ(fake().buffer_sizes, std::vector<std::uint16_t>{51200});
}

TEST(continuous_read_death, buffer_that_cannot_be_obtained_ends_program)
{
    // The statement runs in a child process, so the exit does not end the test program. The
    // pattern accepts any line number, so edits that move the assertion do not break the test.
    EXPECT_EXIT(
        {
            reset_fake();
            fake().out_of_memory = true;
            fake().keys = {'R'};
            command_loop();
        },
        testing::ExitedWithCode(3), "^Assertion failed: buffer, file cf\\.cpp, line [0-9]+\n$");
}

} // namespace
