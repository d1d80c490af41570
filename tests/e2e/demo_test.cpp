// The built-in demo: simulated drives whose failures show like real ones.
#include "e2e_support.h"

namespace {

using namespace std::chrono_literals;

// Waits until the passes since `from` include a success and the failure `text`.
bool flickers(pty_session &cf, std::size_t from, const std::string &text)
{
    // Flickering needs both outcomes after `from`: the empty text stands for a pass that
    // succeeded.
    return cf.wait_for(
        [&](const screen_model &) {
            return count_of(cf.output(), outcome_bytes(""), from) > 0 &&
                   count_of(cf.output(), outcome_bytes(text), from) > 0;
        },
        60s);
}

TEST(demo, weak_sectors_of_drive_b_make_row_21_flicker)
{
    pty_session cf(cf_binary, {"--demo", "--terminal", "vt52"});
    ASSERT_TRUE(started(cf));
    // Drive B: and a count of 1 are the starting values, so every pass reads sector 100 alone.
    // Seeing it both succeed and fail shows a weak sector, not one that is permanently bad.
    ASSERT_TRUE(enter_number(cf, "S", "100"));
    std::size_t from = cf.output().size();
    cf.send("R");
    EXPECT_TRUE(flickers(cf, from, "Data error")) << cf.screen().dump();
    // The start moves up before the key is sent, because the output already holds an earlier
    // "Enter Choice... " that would satisfy the wait at once.
    from = cf.output().size();
    cf.send("x");
    ASSERT_TRUE(cf.wait_for_output("Enter Choice... ", from));
}

TEST(demo, drive_a_is_healthy_and_one_sided)
{
    pty_session cf(cf_binary, {"--demo", "--terminal", "vt52"});
    ASSERT_TRUE(started(cf));
    ASSERT_TRUE(command(cf, "A"));
    EXPECT_EQ(cf.screen().row(6), status_line(1, 0, 0, 1));
    ASSERT_TRUE(enter_number(cf, "N", "100"));
    std::size_t from = cf.output().size();
    cf.send("R");
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) { return count_of(cf.output(), outcome_bytes(""), from) >= 3; },
                            30s));
    cf.send("x");
    ASSERT_TRUE(cf.wait_for_output("Enter Choice... ", from));
    // The lower-case word catches texts such as "Data error", but not "Read fault" or "Sector not
    // found".
    EXPECT_EQ(count_of(cf.output(), "error", from), 0u);

    // Its disk has no side 1: the first sector past side 0 is not found on A:,
    // though B:'s double-sided disk reads it.
    ASSERT_TRUE(command(cf, "1"));
    // Side 0 ends at sector 1223. Side 1 has to be selected first, or set_start_sector would pull
    // 1224 back to 1223.
    ASSERT_TRUE(enter_number(cf, "S", "1224"));
    // The count is still 100 from the earlier read; with 1, the outcome depends on sector 1224
    // alone.
    ASSERT_TRUE(enter_number(cf, "N", "1"));
    EXPECT_EQ(cf.screen().row(6), status_line(1, 1224, 1, 1));
    for (const char *drive : {"A", "B"}) {
        ASSERT_TRUE(command(cf, drive));
        from = cf.output().size();
        cf.send("R");
        auto passes = [&](const std::string &text) { return count_of(cf.output(), outcome_bytes(text), from); };
        // Counting both outcomes together ends the wait whichever one the drive gives, so a wrong
        // result shows up in the checks below and not as a timeout.
        ASSERT_TRUE(cf.wait_for(
            [&](const screen_model &) { return passes("") + passes("Sector not found") >= 2; }, 30s));
        cf.send("x");
        ASSERT_TRUE(cf.wait_for_output("Enter Choice... ", from));
        std::string expected = std::string(drive) == "A" ? "Sector not found" : "";
        std::string other = expected.empty() ? "Sector not found" : "";
        EXPECT_EQ(passes(other), 0u) << drive;
        EXPECT_EQ(cf.screen().row(21), expected) << drive;
    }
}

TEST(simulated_drive, bad_sector_in_the_run_fails_every_pass)
{
    // The run covers sectors 0 to 9 and so includes 3. "Read fault" is entry 11 of error_texts,
    // the second number of the bad= option.
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", "sim:sectors=2391,bad=3:11"});
    ASSERT_TRUE(started(cf));
    ASSERT_TRUE(enter_number(cf, "N", "10"));
    std::size_t from = cf.output().size();
    cf.send("R");
    ASSERT_TRUE(cf.wait_for(
        [&](const screen_model &) { return count_of(cf.output(), outcome_bytes("Read fault"), from) >= 50; }));
    cf.send("x");
    ASSERT_TRUE(cf.wait_for_output("Enter Choice... ", from));
    EXPECT_EQ(count_of(cf.output(), outcome_bytes(""), from), 0u);
    EXPECT_EQ(cf.screen().row(21), "Read fault");
}

} // namespace
