// Start-up, the command table and the quit.
#include "fake/run_program.h"
#include "src/cf.h"
#include "src/test_state.h"

#include <gtest/gtest.h>

namespace {

std::string status_row(const fake_platform &f)
{
    return screen_before_quit(f.screen).row(6);
}

TEST(start_up, tests_drive_b_but_leaves_dos_default_alone)
{
    reset_fake();
    fake().default_drive = 1;
    fake().keys = {'Q'};
    command_loop();
    EXPECT_EQ(state.saved_drive, 1);
    EXPECT_EQ(state.test_drive, drive_b);
    // Q first: only the restore of the start-up default, then the clear.
    EXPECT_EQ(fake().set_drive_calls, std::vector<std::uint16_t>{1});
    EXPECT_EQ(fake().screen.substr(fake().screen.size() - 2), "\033E");
    EXPECT_TRUE(fake().reads.empty());
}

TEST(drive_keys, a_and_b_select_default_drive_and_quit_restores_it)
{
    reset_fake();
    fake().default_drive = 2;
    fake().keys = {'a'};
    command_loop();
    EXPECT_EQ(state.test_drive, drive_a);
    EXPECT_EQ(fake().set_drive_calls, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(fake().default_drive, 2);
    EXPECT_EQ(status_row(fake()), "    Test Drive = A  Sector = 0    Side = 0   Number Sectors To Read = 1");
}

TEST(drive_keys, drive_that_does_not_exist_leaves_default_and_is_what_shows)
{
    reset_fake();
    fake().default_drive = 3;
    fake().existing_drives = {3};
    fake().keys = {'A', 'R', 'x'};
    fake().passes_before_key = 1;
    command_loop();
    EXPECT_EQ(state.test_drive, 3);
    EXPECT_EQ(status_row(fake()), "    Test Drive = C  Sector = 0    Side = 0   Number Sectors To Read = 1");
    ASSERT_FALSE(fake().reads.empty());
    EXPECT_EQ(fake().reads[0].drive_index, 2); // R reads the drive DOS kept
}

TEST(keys, no_command_changes_nothing_and_each_byte_is_a_cycle)
{
    fake_platform &f = run_program("x\033OP?"); // ends with F1: ESC O P
    // Start-up prompt, one per key, and the prompt that reads Q.
    std::size_t prompts = 0;
    for (std::size_t at = 0; (at = f.screen.find("\rEnter Choice... ", at)) != std::string::npos; ++at)
        ++prompts;
    EXPECT_EQ(prompts, 6u);
    EXPECT_EQ(state.side, 0);
    EXPECT_EQ(state.start_sector, 0);
    EXPECT_EQ(state.sector_count, 1);
    EXPECT_EQ(state.test_drive, drive_b);
    // The status line is drawn once, at start-up.
    EXPECT_EQ(f.screen.find("Test Drive"), f.screen.rfind("Test Drive"));
}

TEST(keys, lower_case_acts_like_upper_case)
{
    for (char key : std::string("absnrq")) {
        std::string lower_keys = std::string(1, key) + "1";
        std::string upper_keys = std::string(1, static_cast<char>(key - 'a' + 'A')) + "1";
        fake_platform lower = run_program(lower_keys, {"77"});
        test_state lower_state = state;
        fake_platform upper = run_program(upper_keys, {"77"});
        EXPECT_EQ(lower_state.test_drive, state.test_drive) << key;
        EXPECT_EQ(lower_state.side, state.side) << key;
        EXPECT_EQ(lower_state.start_sector, state.start_sector) << key;
        EXPECT_EQ(lower_state.sector_count, state.sector_count) << key;
        EXPECT_EQ(lower.reads.size(), upper.reads.size()) << key;
        // The screens differ only in the echoed key.
        ASSERT_EQ(lower.screen.size(), upper.screen.size()) << key;
        int differences = 0;
        for (std::size_t i = 0; i < lower.screen.size(); ++i)
            differences += lower.screen[i] != upper.screen[i];
        EXPECT_EQ(differences, 1) << key;
    }
}

TEST(keys, lower_case_q_quits)
{
    fake_platform &f = run_program("qA");
    EXPECT_EQ(f.keys.size(), 1u); // the A after q is never read
    EXPECT_EQ(f.set_drive_calls.size(), 1u);
}

} // namespace
