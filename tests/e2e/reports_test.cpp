// The reports beside the screen: the summary on standard error, the log, the
// place of the run, the status line, title and bell; and the screen itself
// untouched by any of them.
#include "e2e_support.h"
#include "support/summary_text.h"
#include "support/run_log.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Runs R until at least `passes` outcome lines are out; returns where the read began.
std::size_t read_for(pty_session &cf, std::size_t passes)
{
    // The output's size before R is sent marks where this read begins, so outcome lines of an
    // earlier read in the same session are left out of the count.
    std::size_t from = cf.output().size();
    cf.send("R");
    // Counting outcome lines works in VT52 mode only, where every pass sends one; ANSI mode paints
    // just what changes, and a steady drive would never reach the count. EXPECT and not ASSERT,
    // because gtest's ASSERT macros return without a value and do not compile in a function that
    // returns one.
    EXPECT_TRUE(cf.wait_for([&](const screen_model &) { return outcome_lines(cf.output(), from).size() >= passes; },
                            60s))
        << cf.screen().dump();
    return from;
}

// The passes row 23 counts (--status-line), 0 before it shows any.
std::uint64_t passes_on_row_23(const screen_model &s)
{
    // The match holds iterators into the searched string, so the row needs a name and must outlive
    // m.
    std::smatch m;
    std::string row = s.row(23);
    if (!std::regex_search(row, m, std::regex(" passes ([\\d,]+) ")))
        return 0;
    std::string digits = m[1];
    // std::stoull stops at the first character that is no digit: with the comma left in, "1,234"
    // would be read as 1.
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return std::stoull(digits);
}

// In ANSI mode, where the terminal is painted and shown no pass of its own:
// runs R until row 23 counts at least `passes`.
void read_for_ansi(pty_session &cf, std::uint64_t passes)
{
    // The caller must have started cf with --status-line; without it row 23 shows no count and the
    // wait runs into its 60 seconds.
    cf.send("R");
    EXPECT_TRUE(cf.wait_for([&](const screen_model &s) { return passes_on_row_23(s) >= passes; }, 60s))
        << cf.screen().dump();
}

// Ends a running read and waits until the menu's prompt is in the picture, so that the next key is
// a choice and not the key that stops the read. A failed ASSERT in here or in quit leaves only the
// helper; the calling test goes on.
void stop_read(pty_session &cf, std::size_t = 0)
{
    cf.send("x");
    ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(20) == "Enter Choice..."; })) << cf.screen().dump();
}

// cf must be at its menu: in a running read the Q would merely stop the read. Status 0 is expected
// even after failed passes, since a read started from the menu does not decide the exit status as
// one given by --read does.
void quit(pty_session &cf)
{
    cf.send("Q");
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The first group of the pattern must be the number, with or without commas. The summary is
// unwrapped first, so that a pattern may span what was folded onto two lines. Text that is not
// there gives the largest 64-bit value and not 0, which could pass for a true count of none.
std::uint64_t summary_number(const std::string &wrapped, const std::string &pattern)
{
    std::string summary = unwrapped_summary(wrapped);
    std::smatch m;
    if (!std::regex_search(summary, m, std::regex(pattern)))
        return ~0ull;
    std::string digits = m[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return std::stoull(digits);
}

// Passes on this drive both fail and succeed. The fixed seed repeats the same sequence in every
// run, which is what lets two runs be compared pass for pass.
const std::string weak_drive = "sim:sectors=2880,weak=0-3:4@0.4,weak=2:8@0.1,seed=7,latency=5";

// --- the faithful screen ---

// --per-sector too: a pass that reads on past a failure still shows the
// first failure, pass for pass the same as without it.
TEST(faithful_screen, vt52_bytes_are_the_same_with_every_report_on)
{
    scratch_dir dir;
    std::vector<std::string> plain = {"--terminal", "vt52", "-b", weak_drive};
    std::vector<std::string> reported = plain;
    // The list holds arguments, not options alone: "change" is the value of --beep, and --log
    // stands last so that the file name pushed after the loop becomes its value.
    for (const char *option : {"--status-line", "--title", "--beep", "change", "--quiet", "--per-sector", "--log"})
        reported.push_back(option);
    reported.push_back(dir.file("log"));

    split_run runs[2];
    // Run 0 is the plain one and run 1 has the reports on; both get the same keys, so that any
    // difference in the bytes comes from the options.
    for (int i = 0; i < 2; ++i) {
        auto cf = start_cf(i == 0 ? plain : reported, dir.file("err"));
        ASSERT_TRUE(started(*cf));
        // Four sectors from sector 0 take in every weak one, and sector 2 is weak in two ways.
        // More than one sector can then fail in a pass, which is where --per-sector could show
        // another failure than the first.
        ASSERT_TRUE(enter_number(*cf, "N", "4"));
        std::size_t from = read_for(*cf, 40);
        stop_read(*cf, from);
        quit(*cf);
        // Only the part between the outcomes depends on how long the read ran, so what comes
        // before and after is compared whole and the outcomes over their common length.
        runs[i] = split(cf->output());
    }
    EXPECT_EQ(runs[1].before, runs[0].before);
    EXPECT_EQ(runs[1].after, runs[0].after);
    // The same seed fails the same passes; a run that went on longer has more of them.
    std::size_t common = std::min(runs[0].outcomes.size(), runs[1].outcomes.size());
    // read_for held each run until 40 outcomes were out. Without this check an empty common part
    // would compare equal and prove nothing.
    ASSERT_GE(common, 40u);
    EXPECT_TRUE(std::equal(runs[0].outcomes.begin(), runs[0].outcomes.begin() + static_cast<long>(common),
                           runs[1].outcomes.begin()));
    EXPECT_GT(read_log_events(dir.file("log")).size(), 3u); // the reports were on
}

// --- the counts ---

// Several outcomes with a change every few passes, each pass on the screen
// (VT52 mode sends every one); passes slower than the log's ten outcome
// lines a second, so that every change has its line.
TEST(counts, summary_log_and_screen_agree)
{
    scratch_dir dir;
    auto cf = start_cf({"--terminal", "vt52", "-b", "sim:sectors=2880,weak=0:4@0.3,weak=1:8@0.2,seed=3,latency=110",
                        "--log", dir.file("log")},
                       dir.file("err"));
    ASSERT_TRUE(started(*cf));
    // Two sectors a pass, so that both weak ones are read. They fail with different codes, 4 and
    // 8, which keeps the count of "Data error" apart from the count of all failures.
    ASSERT_TRUE(enter_number(*cf, "N", "2"));
    std::size_t from = read_for(*cf, 25);
    stop_read(*cf, from);
    // Taken after the stop and not when read_for returned: passes go on until the key is noticed,
    // and the summary and the log count those too.
    std::vector<std::string> screen = outcome_lines(cf->output(), from);
    quit(*cf);

    std::uint64_t failed = 0, data_errors = 0;
    std::vector<std::pair<std::uint64_t, std::string>> changes; // pass number, text
    // The expected figures are worked out from the screen alone. Outcomes "", "", "Data error",
    // "Data error", "" would give two failures and the changes (1, ""), (3, "Data error") and (5,
    // ""): passes are numbered from 1, and the first one is always a change.
    for (std::size_t i = 0; i < screen.size(); ++i) {
        failed += screen[i] != "";
        data_errors += screen[i] == "Data error";
        if (i == 0 || screen[i] != screen[i - 1])
            changes.emplace_back(i + 1, screen[i]);
    }
    // Good and failed passes are both needed, or the checks of failures and changes below would
    // hold with nothing to tell apart.
    ASSERT_GT(failed, 0u);
    ASSERT_LT(failed, screen.size());

    std::string summary = read_file(dir.file("err"));
    EXPECT_EQ(summary_number(summary, "^B: sectors 0-1 \\(C0 H0 S1-C0 H0 S2\\): ([\\d,]+) passes in"), screen.size())
        << summary;
    EXPECT_EQ(summary_number(summary, ", ([\\d,]+) failed \\("), failed) << summary;
    EXPECT_EQ(summary_number(summary, "Data error ([\\d,]+)"), data_errors) << summary;

    std::vector<log_event> log = read_log_events(dir.file("log"));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front()["event"], "start");
    EXPECT_EQ(log.front()["drive"], "B");
    EXPECT_EQ(log.front()["first_sector"], 0);
    EXPECT_EQ(log.front()["last_sector"], 1);
    // 2880 sectors are 80 cylinders of 2 heads with 18 sectors a track. Sectors of the drive count
    // from 0 but those of a track from 1, so 0 and 1 are S1 and S2.
    EXPECT_EQ(log.front()["geometry"]["sectors"], 18);
    EXPECT_EQ(log.front()["place"], "C0 H0 S1-C0 H0 S2");
    std::vector<std::pair<std::uint64_t, std::string>> logged;
    // An outcome line without a text is read as "", which is how the screen shows a good pass, so
    // the two lists can be compared directly.
    for (const log_event &line : events_of(log, "outcome"))
        logged.emplace_back(line.at("pass").get<std::uint64_t>(), line.value("text", ""));
    EXPECT_EQ(logged, changes);
    log_event stop = log.back();
    EXPECT_EQ(stop["event"], "stop");
    EXPECT_EQ(stop["by"], "key");
    EXPECT_EQ(stop["passes"], screen.size());
    EXPECT_EQ(stop["failed"], failed);
    // The first outcome is in this count as well, so a read whose passes all end alike has one
    // change, not none.
    EXPECT_EQ(stop["changes"], changes.size());
    std::uint64_t listed = 0;
    // The entries of "failures" must add up to the failed passes: one left out, or counted under
    // two entries, would change the sum.
    for (const log_event &f : stop["failures"])
        listed += f.at("passes").get<std::uint64_t>();
    EXPECT_EQ(listed, failed);
    // Local time with milliseconds and a numeric offset from UTC. regex_match takes the whole
    // string, so a stamp ending in Z or without the offset is refused.
    std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");
    for (const log_event &line : log)
        EXPECT_TRUE(std::regex_match(line.at("time").get<std::string>(), stamp)) << line;
}

struct ending_case {
    const char *name;
    int sig; // 0: the read is stopped by a key and the program quits
};

class log_at_the_end : public testing::TestWithParam<ending_case> {};

TEST_P(log_at_the_end, ends_with_stop_unless_killed)
{
    scratch_dir dir;
    auto cf = start_cf({"--terminal", "vt52", "-b", weak_drive, "--log", dir.file("log")}, dir.file("err"));
    ASSERT_TRUE(started(*cf));
    // Thirty passes of the weak drive put outcome lines into the log before the end comes, so a
    // killed run has more than its start line to show.
    std::size_t from = read_for(*cf, 30);
    int sig = GetParam().sig;
    if (sig == 0) {
        stop_read(*cf, from);
        quit(*cf);
    } else {
        kill(cf->pid(), sig);
        int status = cf->wait_exit();
        // cf must die by the signal itself and not exit with a status, so that whoever waits for
        // it sees what ended it. For SIGTERM and SIGHUP the stop line and the summary have to be
        // out by then, as checked below.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), sig);
    }
    std::vector<log_event> log = read_log_events(dir.file("log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front()["event"], "start");
    std::string summary = read_file(dir.file("err"));
    // SIGKILL cannot be caught, so neither a stop line nor a summary can be written, and the last
    // outcome line ends the log.
    if (sig == SIGKILL) {
        // Nothing ran at the end; every line written before is whole.
        EXPECT_EQ(log.back()["event"], "outcome");
        EXPECT_EQ(summary, "");
        return;
    }
    log_event stop = log.back();
    EXPECT_EQ(stop["event"], "stop");
    EXPECT_EQ(stop["by"], sig == 0 ? "key" : "exit");
    EXPECT_GE(stop["passes"].get<std::uint64_t>(), 30u);
    // The summary and the stop line are two reports of one count, and must agree also when a
    // signal ended the read.
    EXPECT_EQ(summary_number(summary, "^B: sector 0 \\(C0 H0 S1\\): ([\\d,]+) passes"), stop["passes"]) << summary;
}

INSTANTIATE_TEST_SUITE_P(cases, log_at_the_end,
                         testing::Values(ending_case{"quit", 0}, ending_case{"sigterm", SIGTERM},
                                         ending_case{"sighup", SIGHUP}, ending_case{"sigkill", SIGKILL}),
                         [](const auto &row) { return std::string(row.param.name); });

// Ctrl-Z for a second and a half in a read of 50 ms passes, then fg: no
// pass, no rate and no span has the stopped time in it, and the log tells it.
TEST(counts, time_stopped_is_left_out_of_the_summary_and_told_in_the_log)
{
    scratch_dir dir;
    auto cf = start_cf({"--terminal", "vt52", "-b", "sim:latency=50", "--log", dir.file("log")}, dir.file("err"), true);
    ASSERT_TRUE(started(*cf));
    // Taken before R is sent, so that read_s covers the whole read with the stopped time in it,
    // and is longer than the span the summary may tell.
    auto began = std::chrono::steady_clock::now();
    std::size_t from = read_for(*cf, 5);
    // SIGTSTP can be caught, unlike SIGSTOP, which leaves cf a chance to log "suspend" before it
    // stops. The wait for state T makes sure that the 1500 ms begin with cf really stopped.
    kill(cf->pid(), SIGTSTP);
    ASSERT_TRUE(cf->wait_for_state([](char state) { return state == 'T'; })) << "cf did not stop";
    auto stopped = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1500ms); // the stop itself, not a wait for a state
    kill(cf->pid(), SIGCONT);
    // Passes after the stop are needed too, or the read could end before a wrong time had been
    // added to any pass.
    ASSERT_TRUE(cf->wait_for([&](const screen_model &) { return outcome_lines(cf->output(), from).size() >= 15; }, 30s));
    stop_read(*cf, from);
    double read_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Runs from cf seen stopped to the end of the read, passes after the SIGCONT included. That
    // makes it an upper bound for the log's stopped_ms, while the sleep of 1500 ms is the lower
    // one.
    double stop_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    quit(*cf);

    std::string summary = read_file(dir.file("err"));
    std::smatch m;
    // The text is matched as written, with its line break and indent, and not unwrapped. The
    // groups are the span, the rate, the mean pass and the longest pass, in that order.
    ASSERT_TRUE(std::regex_search(summary, m, std::regex("passes in ([\\d.]+) s,[^\n]*\n   ([\\d.]+) passes/s, a pass "
                                                         "([\\d.]+) ms on average, ([\\d.]+) ms at most")))
        << summary;
    double span_s = std::stod(m[1]), rate = std::stod(m[2]), mean_ms = std::stod(m[3]), longest_ms = std::stod(m[4]);
    // A pass takes about 50 ms here. If the stop were counted in the pass it fell into, that pass
    // would last at least 1500 ms, twice what is allowed; the gap leaves room for a slow machine.
    EXPECT_LT(longest_ms, 750) << summary;
    EXPECT_LT(mean_ms, 200) << summary;
    EXPECT_GT(rate, 5) << summary;
    // With 0.75 s of passes and 1.5 s stopped, the read takes 2.25 s: a span of 0.75 s is under
    // the 1.05 s allowed, while one with the stop in it would be 2.25 s. The 0.3 s not asked for
    // is slack.
    EXPECT_LT(span_s, read_s - 1.2) << summary << "the read took " << read_s << " s, " << stop_s << " s of it stopped";

    std::vector<log_event> log = read_log_events(dir.file("log"));
    std::vector<std::string> events;
    for (const log_event &line : log)
        if (line["event"] != "outcome")
            events.push_back(line["event"]);
    // The outcome lines are left out because their number varies; the other events must come in
    // exactly this order, one of each.
    EXPECT_EQ(events, (std::vector<std::string>{"start", "suspend", "resume", "stop"}));
    for (const log_event &line : log)
        if (line["event"] == "resume") {
            EXPECT_GE(line["stopped_ms"].get<double>(), 1500) << line;
            EXPECT_LE(line["stopped_ms"].get<double>(), stop_s * 1000) << line;
        }
    // The log and the summary must tell the same span; the tolerance covers the rounding of the
    // summary's figure.
    EXPECT_NEAR(log.back()["seconds"].get<double>(), span_s, 0.1);
}

TEST(counts, every_read_of_the_run_has_its_block_and_quiet_leaves_them_out)
{
    scratch_dir dir;
    for (bool quiet : {false, true}) {
        // 2391 sectors are no floppy size, so the headings have no place in brackets after the
        // sector. Sector 5 fails on every pass and sector 0 on none, which gives one block of each
        // kind.
        std::vector<std::string> args = {"--terminal", "vt52", "-b", "sim:sectors=2391,bad=5:8"};
        if (quiet)
            args.push_back("--quiet");
        auto cf = start_cf(args, dir.file("err"));
        ASSERT_TRUE(started(*cf));
        std::size_t from = read_for(*cf, 3);
        stop_read(*cf, from);
        ASSERT_TRUE(enter_number(*cf, "S", "5"));
        from = read_for(*cf, 3);
        stop_read(*cf, from);
        // A key already waiting stops a read before its first pass: nothing to tell.
        cf->send("Rx");
        ASSERT_TRUE(cf->wait_for_output("Enter Choice... ", cf->output().size()));
        quit(*cf);
        std::string summary = read_file(dir.file("err"));
        if (quiet) {
            EXPECT_EQ(summary, "");
            continue;
        }
        // \1 stands for the passes of the second read: the failed passes and the "Sector not
        // found" count must repeat that very number. The whole text has to match, so a block for
        // the third read, which made no pass, would fail the test.
        std::regex block("B: sector 0: [\\d,]+ passes in [^\n]*, none failed; longest good run [\\d,]+\n   [^\n]*\n"
                         "B: sector 5: ([\\d,]+) passes in [^\n]*, \\1 failed \\(100\\.0%\\): Sector not found \\1; "
                         "longest good run 0\n   [^\n]*; failures from \\d\\d:\\d\\d:\\d\\d to \\d\\d:\\d\\d:\\d\\d\n");
        EXPECT_TRUE(std::regex_match(unwrapped_summary(summary), block)) << summary;
    }
}

struct long_run_case {
    const char *name;
    int reads;
    bool log;
    const char *first_line; // of the summary
};

class long_run : public testing::TestWithParam<long_run_case> {};

// The summary keeps the latest 64 reads and says where the others are:
// in the log when there is one, nowhere without.
TEST_P(long_run, shows_its_latest_reads_and_says_how_many_are_left_out)
{
    const long_run_case &c = GetParam();
    scratch_dir dir;
    std::vector<std::string> args = {"--terminal", "vt52", "-b", "sim:bad=0:4"};
    if (c.log)
        args.insert(args.end(), {"--log", dir.file("log")});
    auto cf = start_cf(args, dir.file("err"));
    ASSERT_TRUE(started(*cf));
    // Every read is held until it has made a pass, since one stopped before its first pass gets no
    // block and would upset the count.
    for (int read = 0; read < c.reads; ++read) {
        std::size_t from = read_for(*cf, 1);
        stop_read(*cf, from);
    }
    quit(*cf);
    std::string summary = read_file(dir.file("err"));
    // rfind with position 0 looks at the start only, so the line about the left-out reads must
    // come first. 66 reads with 64 kept leave 2 out; 65 leave 1, which has the singular wording.
    EXPECT_EQ(summary.rfind(std::string(c.first_line) + "\n", 0), 0u) << summary;
    // The line break in the pattern ties each heading to the start of a line. The first block is
    // counted as well, because the line about the left-out reads stands before it.
    EXPECT_EQ(count_of(summary, "\nB: sector 0: "), 64u);
    if (c.log) {
        // The summary drops the earliest reads, but the log must have a stop line for each one.
        EXPECT_EQ(events_of(read_log_events(dir.file("log")), "stop").size(), static_cast<std::size_t>(c.reads));
    }
}

INSTANTIATE_TEST_SUITE_P(
    runs, long_run,
    testing::Values(long_run_case{"with_a_log", 66, true, "cf: the 2 earlier continuous reads are in the log only"},
                    long_run_case{"without_a_log", 66, false,
                                  "cf: the 2 earlier continuous reads are not shown: the summary keeps the latest "
                                  "64 (--log keeps all)"},
                    long_run_case{"one_left_out", 65, false,
                                  "cf: the 1 earlier continuous read is not shown: the summary keeps the latest 64 "
                                  "(--log keeps all)"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(counts, soft_errors_in_the_counts_the_log_and_the_status_line_never_on_row_21)
{
    scratch_dir dir;
    auto cf = start_cf({"-b", "sim:sectors=2880,soft=0:3@0.4,seed=2,latency=20", "--status-line", "--log",
                        dir.file("log")},
                       dir.file("err"));
    ASSERT_TRUE(started(*cf));
    cf->send("R");
    // The predicate below updates this at each look and never sets it back to true, so a single
    // picture with text on row 21 is remembered to the end of the test.
    bool row_21_blank = true; // in every picture the terminal was shown
    ASSERT_TRUE(cf->wait_for([&](const screen_model &s) {
        row_21_blank = row_21_blank && s.row(21) == "";
        // A first digit from 1 to 9 makes the wait last until a soft error has been counted; "soft
        // 0" would not do.
        return passes_on_row_23(s) >= 10 && std::regex_search(s.row(23), std::regex("  soft [1-9][\\d,]*  "));
    })) << cf->screen().dump();
    stop_read(*cf);
    quit(*cf);
    // The screen shows every soft error as what it is to DOS: a pass that read.
    EXPECT_TRUE(row_21_blank);

    std::vector<log_event> log = read_log_events(dir.file("log"));
    ASSERT_FALSE(log.empty());
    std::uint64_t soft_changes = 0;
    for (const log_event &line : events_of(log, "outcome"))
        if (line.at("outcome") == "soft") {
            ++soft_changes;
            EXPECT_EQ(line.at("tries"), 3);
        }
    EXPECT_GT(soft_changes, 0u);
    log_event stop = log.back();
    ASSERT_EQ(stop["event"], "stop");
    EXPECT_GE(stop["passes"], 10u);
    EXPECT_EQ(stop["failed"], 0);
    std::uint64_t soft = stop["soft"].get<std::uint64_t>();
    // A line is written for a change, not for every pass: soft, soft, good, soft is three soft
    // passes but two lines. The total can therefore be higher than the number of lines, never
    // lower.
    EXPECT_GE(soft, soft_changes);
    // Some passes must have read at the first try, or the count could not be told from the count
    // of all passes.
    EXPECT_LT(soft, stop["passes"].get<std::uint64_t>());
    std::string summary = read_file(dir.file("err"));
    EXPECT_NE(unwrapped_summary(summary).find("none failed"), std::string::npos) << summary;
    EXPECT_EQ(summary_number(summary, "; soft errors ([\\d,]+) \\([\\d.]+%, up to 3 tries\\)\n"), soft) << summary;
}

// --- the place of the run on real media ---

struct place_case {
    const char *name;
    std::size_t sectors;
    bool loop;
    const char *place; // null: none
};

class run_place : public testing::TestWithParam<place_case> {};

TEST_P(run_place, from_the_size_of_the_medium)
{
    if (GetParam().loop && !loop_devices_available())
        GTEST_SKIP() << "needs root and loop devices";
    scratch_dir dir;
    scratch_image image(GetParam().sectors);
    std::string path = image.path();
    if (GetParam().loop) {
        path = attach_loop_device(image.path());
        ASSERT_NE(path, "");
    }
    auto cf = start_cf({"--terminal", "vt52", "-b", path, "--log", dir.file("log")}, dir.file("err"));
    ASSERT_TRUE(started(*cf));
    ASSERT_TRUE(command(*cf, "1"));
    // Sectors 17 and 18 lie on different tracks or on the same one depending on the sectors a
    // track, so a wrong geometry gives another place.
    ASSERT_TRUE(enter_number(*cf, "S", "17"));
    ASSERT_TRUE(enter_number(*cf, "N", "2"));
    std::size_t from = read_for(*cf, 3);
    stop_read(*cf, from);
    quit(*cf);
    // The loop device is detached only after cf has quit and so no longer holds it open.
    if (GetParam().loop)
        run_command("losetup -d " + path);
    std::string summary = read_file(dir.file("err"));
    std::vector<log_event> log = read_log_events(dir.file("log"));
    ASSERT_FALSE(log.empty());
    if (GetParam().place) {
        EXPECT_EQ(summary.rfind(std::string("B: sectors 17-18 (") + GetParam().place + "): ", 0), 0u) << summary;
        EXPECT_EQ(log.front()["place"], GetParam().place);
    } else {
        EXPECT_EQ(summary.rfind("B: sectors 17-18: ", 0), 0u) << summary;
        // Nlohmann's operator[] adds a missing key to a non-const object as null, so these two
        // checks hold for a null value and for a key that is not in the line.
        EXPECT_TRUE(log.front()["geometry"].is_null());
        EXPECT_TRUE(log.front()["place"].is_null());
    }
}

// 1440 sectors have 9 a track: 17 is 1 * 9 + 8, the ninth sector under head 1, and 18 starts
// cylinder 1. 2400 sectors have 15 a track: 17 is 1 * 15 + 2, so 17 and 18 are S3 and S4 under
// head 1. 2391 fit no floppy format, and no place is told.
INSTANTIATE_TEST_SUITE_P(cases, run_place,
                         testing::Values(place_case{"image_720k", 1440, false, "C0 H1 S9-C1 H0 S1"},
                                         place_case{"loop_device_720k", 1440, true, "C0 H1 S9-C1 H0 S1"},
                                         place_case{"image_1_2m", 2400, false, "C0 H1 S3-C0 H1 S4"},
                                         place_case{"image_of_no_floppy_size", 2391, false, nullptr}),
                         [](const auto &row) { return std::string(row.param.name); });

// --- the status line, title and bell ---

TEST(status_line, row_23_only_and_cleared_when_the_read_stops)
{
    // Every pass fails alike, so row 21 stays the same and the pictures of two separate runs can
    // be compared row by row.
    const std::string bad_drive = "sim:sectors=2880,bad=0:4,latency=20";
    scratch_dir dir;
    screen_model screens[2], stopped[2];
    std::string outputs[2];
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> args = {"-b", bad_drive};
        if (i == 1)
            args.insert(args.end(), {"--status-line", "--title"});
        auto cf = start_cf(args, dir.file("err"));
        ASSERT_TRUE(started(*cf));
        cf->send("R");
        if (i == 1) {
            ASSERT_TRUE(cf->wait_for([](const screen_model &s) {
                return std::regex_match(s.row(23), std::regex("B: sector 0  passes [\\d,]+  failed [\\d,]+ "
                                                              "\\(100\\.0%\\)  [\\d.]+ passes/s  C0 H0 S1"));
            })) << cf->screen().dump();
            EXPECT_NE(cf->output().find("\033]2;cf B: sector 0  passes "), std::string::npos);
        }
        // The cursor back on the outcome line.
        ASSERT_TRUE(cf->wait_for([&](const screen_model &s) {
            // Painting row 23 takes the cursor away from the outcome line for a moment, so its
            // return is waited for and not checked once. With the status line on, five passes must
            // be counted first, so that it has been painted again and again.
            return s.row(21) == "Data error" && s.cursor_row() == 21 && s.cursor_column() == 1 &&
                   (i == 0 || passes_on_row_23(s) >= 5);
        }));
        screens[i] = cf->screen();
        stop_read(*cf);
        // The cursor is back where the program left it, and row 23 is empty again.
        EXPECT_EQ(cf->screen().cursor_row(), 20);
        EXPECT_EQ(cf->screen().row(23), "");
        stopped[i] = cf->screen();
        quit(*cf);
        outputs[i] = cf->output();
    }
    // During the read row 23 is the only row that may differ between the two runs. After the stop
    // the complete pictures are compared, row 23 included.
    for (int r = 1; r <= 24; ++r) {
        if (r != 23) {
            EXPECT_EQ(screens[1].row(r), screens[0].row(r)) << "row " << r;
        }
    }
    EXPECT_EQ(stopped[1].dump(), stopped[0].dump());
    EXPECT_EQ(screens[0].row(21), "Data error");
    EXPECT_EQ(screens[1].cursor_row(), screens[0].cursor_row());
    EXPECT_EQ(screens[1].cursor_column(), screens[0].cursor_column());
    // The user's title is saved at the start and comes back at the end.
    EXPECT_NE(outputs[1].find("\033[22;2t"), std::string::npos);
    EXPECT_NE(outputs[1].find("\033[23;2t"), std::string::npos);
    // ESC ] 2 ; is what sets a terminal's title; without --title no such bytes may be sent.
    EXPECT_EQ(outputs[0].find("\033]2;"), std::string::npos);
}

// A read with --for tells on row 23 how long it has gone and how long is left;
// a key still stops it.
TEST(status_line, tells_the_time_gone_and_left_under_for)
{
    scratch_dir dir;
    auto cf = start_cf({"-b", "sim:sectors=2880,latency=20", "--status-line", "--read", "B:0", "--for", "2h"},
                       dir.file("err"));
    // Both texts for the time left are right at the start: with 5 s gone, 1 h 59 min 55 s remain,
    // which is 1 h 59 min cut off or 2 h 00 min rounded.
    ASSERT_TRUE(cf->wait_for([](const screen_model &s) {
        return std::regex_search(s.row(23), std::regex("  gone [\\d.]+ s  left (1 h 59|2 h 00) min"));
    })) << cf->screen().dump();
    cf->send("x");
    ASSERT_TRUE(cf->wait_for([](const screen_model &s) { return s.row(20).starts_with("Enter Choice"); }))
        << cf->screen().dump();
    cf->send("Q");
    EXPECT_NE(cf->wait_exit(), -1);
}

TEST(status_line, not_when_standard_output_is_no_terminal)
{
    scratch_dir dir;
    std::string out = dir.file("out");
    // Keys from the terminal, the screen into a file.
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" >" + out + " 2>" + dir.file("err"), cf_binary, "-b",
                                      "sim:bad=0:4,latency=20", "--status-line", "--title", "--beep", "fail"};
    // In sh -c the first argument after the script is $0, here cf's binary, and the others are $@.
    // With exec cf takes the shell's place, so the keys and the exit status are its own.
    pty_session cf("/bin/sh", shell);
    // With standard output redirected the terminal's picture stays without cf's screen, so all
    // waits here look into the file instead.
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) { return read_file(out).find("Enter Choice") != std::string::npos; }));
    cf.send("R");
    // Five failed passes give --beep fail, the status line and the title their occasions; only
    // then does their absence from the file mean anything.
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) { return count_of(read_file(out), outcome_bytes("Data error")) >= 5; }));
    cf.send("x");
    // The second prompt in the file is the menu coming back after the read.
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) { return count_of(read_file(out), "Enter Choice") >= 2; }));
    cf.send("Q");
    ASSERT_NE(cf.wait_exit(), -1);
    std::string screen = read_file(out);
    // ESC 7 saves the cursor, ESC ] begins a title and \a is the bell. An octal escape takes at
    // most three digits, so "\0337" is ESC followed by a 7.
    EXPECT_EQ(screen.find("\0337"), std::string::npos);
    EXPECT_EQ(screen.find("\033]"), std::string::npos);
    EXPECT_EQ(screen.find('\a'), std::string::npos);
}

// Passes slower than the bell's ten a second, so that every pass it is for rings.
class bell : public testing::TestWithParam<const char *> {};

TEST_P(bell, on_every_failed_pass_or_change)
{
    scratch_dir dir;
    std::string on = GetParam();
    auto cf = start_cf({"-b", "sim:sectors=2880,weak=0:4@0.5,seed=5,latency=110", "--beep", on, "--status-line", "--log",
                        dir.file("log")},
                       dir.file("err"));
    ASSERT_TRUE(started(*cf));
    std::size_t from = cf->output().size();
    read_for_ansi(*cf, 12);
    stop_read(*cf);
    // Bells are counted from before R to after the stop and before Q, so that they cover the same
    // passes as the stop line's figures.
    std::size_t bells = count_of(cf->output(), "\a", from);
    quit(*cf);
    std::vector<log_event> log = read_log_events(dir.file("log"));
    ASSERT_FALSE(log.empty());
    const log_event &stop = log.back();
    ASSERT_EQ(stop["event"], "stop");
    std::uint64_t failed = stop["failed"], changes = stop["changes"];
    ASSERT_GT(failed, 0u);
    ASSERT_LT(failed, stop["passes"].get<std::uint64_t>());
    // Passes good, failed, failed, good are two failures but three changes, as the first pass
    // counts as one. --beep change therefore has to ring on the first pass even when it reads
    // well.
    EXPECT_EQ(bells, on == "fail" ? failed : changes);
}

INSTANTIATE_TEST_SUITE_P(cases, bell, testing::Values("fail", "change"),
                         [](const auto &row) { return std::string(row.param); });

// --- the log file ---

struct log_refusal {
    const char *name;
    const char *log;  // %D: the scratch directory, %I: the image of drive B:
    const char *says; // on standard error
};

class refused_log : public testing::TestWithParam<log_refusal> {};

TEST_P(refused_log, stops_the_launcher_and_writes_nothing)
{
    scratch_dir dir;
    scratch_image image(2400);
    std::string log = GetParam().log;
    // The first occurrence of each key is replaced. A path such as /dev/full has neither key and
    // stays as it is.
    for (auto [key, value] : {std::pair<std::string, std::string>{"%D", dir.file("")}, {"%I", image.path()}})
        if (std::size_t at = log.find(key); at != std::string::npos)
            log.replace(at, key.size(), value);
    if (log.find("blockdev") != std::string::npos) {
        // Making a device node needs root, so this one case is skipped for other users while the
        // rest still run.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to make a device node";
        // A node of the loop driver that nothing is attached to; it is not opened.
        ASSERT_EQ(mknod(log.c_str(), S_IFBLK | 0600, makedev(7, 200)), 0);
    }
    std::string err = dir.file("err");
    // Standard error alone is kept, in a file. The log's path is in quotes for the shell, and
    // standard input is /dev/null, so no key can come from it.
    int status = std::system((cf_binary + " -b " + image.path() + " --log '" + log + "' </dev/null >/dev/null 2>" + err).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::string said = read_file(err);
    EXPECT_EQ(said.rfind("cf: ", 0), 0u);
    EXPECT_NE(said.find(GetParam().says), std::string::npos) << said;
    // One line break means one message: the refusal comes without a second complaint or a usage
    // text after it.
    EXPECT_EQ(count_of(said, "\n"), 1u) << said;
}

INSTANTIATE_TEST_SUITE_P(
    cases, refused_log,
    testing::Values(log_refusal{"directory", "%D", "Is a directory"},
                    log_refusal{"missing_directory", "%D/none/cf.log", "No such file or directory"},
                    log_refusal{"image_of_a_drive", "%I", "the image of drive B:; cf never writes to a disk"},
                    log_refusal{"full_device", "/dev/full", "a character device; the log goes to a file, a pipe or /dev/null"},
                    log_refusal{"block_device", "%Dblockdev", "a block device; cf never writes to a disk"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(log_file, appended_to_not_replaced)
{
    scratch_dir dir;
    for (int run = 0; run < 2; ++run) {
        auto cf = start_cf({"--terminal", "vt52", "-b", weak_drive, "--log", dir.file("log")}, dir.file("err"));
        ASSERT_TRUE(started(*cf));
        std::size_t from = read_for(*cf, 3);
        stop_read(*cf, from);
        quit(*cf);
    }
    std::vector<log_event> log = read_log_events(dir.file("log"));
    // Two starts and two stops show that the second run kept the lines of the first and finished
    // its own.
    EXPECT_EQ(events_of(log, "start").size(), 2u);
    EXPECT_EQ(events_of(log, "stop").size(), 2u);
}

// Two cf processes started together on one log: their lines interleave,
// each tells its run, and cf --report reads back one read for each.
TEST(log_file, shared_by_two_runs_at_once_is_reported_as_two_reads)
{
    scratch_dir dir;
    std::string log = dir.file("log");
    // Builds the shell command of one run. Standard error is appended with >>, because both runs
    // write to the same file and a plain > would let one cut off the other's text.
    auto run = [&](const char *seed, const char *passes) {
        return cf_binary + " -b sim:sectors=2391,latency=10,weak=100-103:4@0.3,seed=" + seed +
               " --per-sector --read B:100+4 --passes " + passes + " --log " + log + " </dev/null >/dev/null 2>>" +
               dir.file("err");
    };
    // The first run goes to the background and the second to the foreground; the wait makes the
    // shell return only when both have ended and the log is complete.
    run_command(run("3", "60") + " & " + run("5", "40") + "; wait");

    std::vector<log_event> lines = read_log_events(log);
    std::vector<log_event> starts = events_of(lines, "start"), stops = events_of(lines, "stop");
    ASSERT_EQ(starts.size(), 2u) << read_file(dir.file("err"));
    ASSERT_EQ(stops.size(), 2u);
    std::map<std::string, std::vector<std::string>> kinds_by_run;
    // at() throws for a missing key, so a line without its run id fails the test. Grouping by that
    // id takes the interleaved lines apart again, each run in its own order.
    for (const log_event &line : lines)
        kinds_by_run[line.at("run").get<std::string>()].push_back(line.at("event"));
    ASSERT_EQ(kinds_by_run.size(), 2u) << "a run id of each process";
    for (const auto &[id, kinds] : kinds_by_run) {
        EXPECT_EQ(kinds.front(), "start") << id;
        EXPECT_EQ(kinds.back(), "stop") << id;
    }
    std::vector<std::string> order = kinds_of(lines);
    // The inner search finds the first start and the outer one goes on behind it. Two starts were
    // asserted above, so the + 1 stays within the vector.
    auto second_start = std::find(std::find(order.begin(), order.end(), "start") + 1, order.end(), "start");
    // The second start comes before the first stop only if the reads overlapped; had they run one
    // after the other, the lines would never have been mixed and the test would show nothing.
    EXPECT_LT(second_start - order.begin(), std::find(order.begin(), order.end(), "stop") - order.begin())
        << "the two reads ran at the same time";

    std::string report = run_command(cf_binary + " --report " + log + " 2>&1; echo status $?");
    EXPECT_NE(report.find(log + ": 2 continuous reads\n"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("\nstatus 0")) << report;
    // Multisets, because the order of the reads in the report need not be that of their stop
    // lines, and two reads with equal figures must still count as two.
    std::multiset<std::pair<std::uint64_t, std::uint64_t>> reported, stopped_with;
    // std::sregex_iterator keeps a pointer to its regex, which therefore has to be a named object
    // that lives as long as the loop.
    static const std::regex totals(R"(\n  (\d+) passes: (\d+) failed)");
    for (auto m = std::sregex_iterator(report.begin(), report.end(), totals); m != std::sregex_iterator(); ++m)
        reported.insert({std::stoull((*m)[1]), std::stoull((*m)[2])});
    for (const log_event &stop : stops)
        stopped_with.insert({stop.at("passes").get<std::uint64_t>(), stop.at("failed").get<std::uint64_t>()});
    EXPECT_EQ(reported, stopped_with) << report;
    // The set is sorted by passes, but the sum does not depend on the order: 40 + 60 = 100. Each
    // run must have made exactly the passes asked of it.
    EXPECT_EQ(stopped_with.begin()->first + std::next(stopped_with.begin())->first, 100u);
}

// --- cf --report: a program of its own, which takes only its picture ---

// Every option that sets up a test, before --report or after it, refused in
// one line rather than ignored.
TEST(report_options, that_set_up_a_test_are_refused_in_one_line)
{
    scratch_dir dir;
    const std::string log = dir.file("read.jsonl");
    // The unnamed stream is closed at the end of the statement, so the log is complete on disk
    // before cf is run on it.
    std::ofstream(log) << R"({"event":"start","time":"2026-12-22T10:00:00.000+01:00","drive":"A","first_sector":5})" "\n"
                       << R"({"event":"stop","time":"2026-12-22T10:00:01.000+01:00","by":"key","passes":5})" "\n";
    // Each pair is the option as typed and the name the message must give it. The short -a stays
    // -a, while the abbreviation --ret=3 is named in full as --retries.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-a x.img", "-a"},
        {"-b x.img", "-b"},
        {"--drive A=x.img", "--drive"},
        {"--default-drive B", "--default-drive"},
        {"--terminal vt52", "--terminal"},
        {"--retries 3", "--retries"},
        {"--disk-types 1440,2880", "--disk-types"},
        {"--demo", "--demo"},
        {"--read B:1", "--read"},
        {"--side 1", "--side"},
        {"--passes 5", "--passes"},
        {"--for 1m", "--for"},
        {"--per-sector", "--per-sector"},
        {"--log " + dir.file("new.jsonl"), "--log"},
        {"--quiet", "--quiet"},
        {"--status-line", "--status-line"},
        {"--title", "--title"},
        {"--beep fail", "--beep"},
        {"--ret=3", "--retries"},
    };
    for (const auto &[options, named] : cases) {
        for (const std::string &args : {"--report " + log + " " + options, options + " --report " + log}) {
            SCOPED_TRACE(args);
            // The order of the redirections matters: standard error goes to the pipe first, and
            // only then standard output to the file. The result holds the message alone, and the
            // file shows whether anything was reported.
            std::string said = run_command(cf_binary + " " + args + " 2>&1 >" + dir.file("out") + "; echo status $?");
            EXPECT_EQ(said, "cf: " + named + " does not go with --report, which reads logs and takes only --svg "
                            "and --json (try cf --help)\nstatus 2");
            EXPECT_EQ(read_file(dir.file("out")), "");
        }
    }
    // The refusal must come before the log named by --log is opened, or an empty file would be
    // left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.jsonl")));
    // The same log with an allowed option succeeds, so the refusals above are due to the options
    // and not to the log.
    std::string with_svg = run_command(cf_binary + " --report " + log + " --svg " + dir.file("p.svg") + " >/dev/null; echo status $?");
    EXPECT_EQ(with_svg, "status 0");
}

// The report's grammar as a shell gives it: logs after --report and a
// repeated --report both read, a bad one refused by name with the rest
// reported; "--svg -" the picture on standard output, no file named "-".
TEST(report_options, take_several_logs_and_a_picture_on_standard_output)
{
    scratch_dir dir;
    const std::string a = dir.file("a.jsonl"), b = dir.file("b.jsonl"), bad = dir.file("bad.jsonl");
    for (const std::string &log : {a, b})
        std::ofstream(log) << R"({"event":"start","time":"2026-12-22T10:00:00.000+01:00","drive":"A","first_sector":5})" "\n"
                           << R"({"event":"stop","time":"2026-12-22T10:00:01.000+01:00","by":"key","passes":5})" "\n";
    std::ofstream(bad) << "no log\n";
    // cf runs inside the scratch directory, so its messages show the bare names, and a file
    // wrongly made as "-" would be where the check below looks for it.
    const std::string in_dir = "cd " + dir.file("") + " && " + cf_binary;
    std::string listed = run_command(in_dir + " --report a.jsonl bad.jsonl b.jsonl 2>&1; echo status $?");
    std::string repeated = run_command(in_dir + " --report a.jsonl --report bad.jsonl --report b.jsonl 2>&1; echo status $?");
    EXPECT_EQ(listed, repeated);
    EXPECT_NE(listed.find("cf: bad.jsonl: not a cf log"), std::string::npos) << listed;
    EXPECT_NE(listed.find("a.jsonl: 1 continuous read\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("b.jsonl: 1 continuous read\n"), std::string::npos) << listed;
    // One unreadable log makes the status 2 although the others were reported.
    EXPECT_TRUE(listed.ends_with("status 2")) << listed;
    std::string svg = run_command(in_dir + " --report a.jsonl b.jsonl --svg - 2>/dev/null; echo status $?");
    // Nothing may come before the picture on standard output: the report's text there would spoil
    // the SVG for a program reading it.
    EXPECT_TRUE(svg.starts_with("<?xml")) << svg.substr(0, 100);
    // The minimum keeps the subtraction from wrapping around when the output is shorter than 100
    // characters; the whole of it is then shown.
    EXPECT_TRUE(svg.ends_with("</svg>\nstatus 0")) << svg.substr(svg.size() - std::min<std::size_t>(svg.size(), 100));
    EXPECT_FALSE(std::filesystem::exists(dir.file("-")));
    std::string json = run_command(in_dir + " --report a.jsonl --json --svg - 2>&1; echo status $?");
    EXPECT_EQ(json, "cf: --json and --svg - would both write to standard output: name a file for --svg (try cf --help)\nstatus 2");
    // Standard error is not merged in here, and parse throws on anything beside the JSON document,
    // so other text on standard output fails the test.
    log_event document = log_event::parse(run_command(in_dir + " --json --report a.jsonl b.jsonl"));
    EXPECT_EQ(document["version"], 1);
    EXPECT_EQ(document["reads"].size(), 2u);
    // The reads keep the order in which the logs were named.
    EXPECT_EQ(document["reads"][1]["log"], "b.jsonl");
}

TEST(help, tells_every_report_option)
{
    std::string help = run_command(cf_binary + " --help");
    // The options are looked for together with their values as the help spells them, so a renamed
    // value is noticed as well as a missing option.
    for (const char *option : {"--log FILE", "--quiet", "--status-line", "--title", "--beep fail|change", "geometry=",
                               "--report LOG [LOG...]", "--svg FILE|-", "--json"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

} // namespace
