// A read started from the command line (--read): it ends by itself after
// --passes or --for with its verdict as the exit status, with a terminal and
// without one; its screen is that of the same keys typed; a key still stops
// it early; and its log is read back by jq with the documented fields alone.
#include "e2e_support.h"
#include "support/run_log.h"

#include <ctime>
#include <fstream>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Seeded simulated drives whose run B:100+10 gives the same passes every time.
const std::string healthy = "sim:sectors=2391,latency=5";
const std::string failing = "sim:sectors=2391,latency=5,weak=100-119:4@0.3,seed=7";
const std::string retrying = "sim:sectors=2391,latency=5,soft=100-119:3@0.3,seed=7";
const std::string failing_and_retrying = "sim:sectors=2391,latency=5,weak=100-101:4@0.2,soft=102-109:3@0.2,seed=7";

// --- ending by itself, without a terminal ---

struct unattended_case {
    const char *name;
    std::string drive;         // a sim: map, or "" for an image of `image_sectors`
    std::size_t image_sectors;
    std::string read;          // --read and what goes with it
    // A redirection of standard input (EMPTY: an empty file, KEYS: a file of
    // keys that would stop the read and quit), or a command that pipes into cf.
    std::string input;
    bool screen_closed;        // standard output closed too
    int status;
    const char *stopped_by;
    std::uint64_t passes;      // 0: stopped by time, after a second
    std::uint16_t first_sector, sectors;
};

class unattended : public testing::TestWithParam<unattended_case> {};

TEST_P(unattended, ends_by_itself_with_the_verdict)
{
    const unattended_case &c = GetParam();
    scratch_dir dir;
    std::unique_ptr<scratch_image> image;
    std::string drive = c.drive;
    if (drive.empty()) {
        image = std::make_unique<scratch_image>(c.image_sectors);
        drive = image->path();
    }
    std::string command = cf_binary + " -b " + drive + " " + c.read + " --log " + dir.file("log") +
                          (c.screen_closed ? " >&-" : " >" + dir.file("out")) + " 2>" + dir.file("err");
    run_command(": >" + dir.file("empty"));
    run_command("printf 'xS5\\nQ' >" + dir.file("keys"));
    std::string input = std::regex_replace(c.input, std::regex("EMPTY"), dir.file("empty"));
    input = std::regex_replace(input, std::regex("KEYS"), dir.file("keys"));
    // A read that waited for ever would fail here, not hold up the suite.
    command = "timeout -k 5 30 " + command;
    command = input.ends_with("|") ? input + " " + command : command + " " + input;
    EXPECT_EQ(exit_status(std::system(command.c_str())), c.status) << command << "\n" << read_file(dir.file("err"));

    std::vector<log_event> log = read_log_events(dir.file("log"));
    ASSERT_EQ(kinds_of(log).front(), "start") << read_file(dir.file("log"));
    ASSERT_EQ(kinds_of(log).back(), "stop") << read_file(dir.file("log"));
    const log_event &start = log.front(), &stop = log.back();
    // The program's own range rules have placed the run.
    EXPECT_EQ(start["first_sector"], c.first_sector);
    EXPECT_EQ(start["sectors"], c.sectors);
    EXPECT_EQ(stop["by"], c.stopped_by);
    if (c.passes) {
        EXPECT_EQ(stop["passes"], c.passes);
    } else {
        // The first pass to end a second after the start is the last.
        double seconds = stop["seconds"], longest_s = stop["longest_ms"].get<double>() / 1000;
        EXPECT_GE(seconds, 1.0);
        EXPECT_LT(seconds - longest_s, 1.0);
    }
    // The summary on standard error; the screen where standard output went.
    EXPECT_NE(read_file(dir.file("err")).find(" passes in "), std::string::npos);
    if (!c.screen_closed) {
        EXPECT_NE(read_file(dir.file("out")).find("Press any key to terminate..."), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, unattended,
    testing::Values(
        unattended_case{"healthy_from_dev_null", healthy, 0, "--read B:100+10 --passes 7", "</dev/null", false, 0,
                        "passes", 7, 100, 10},
        unattended_case{"failures_with_input_closed", failing, 0, "--read B:100+10 --passes 20", "<&-", false, 1,
                        "passes", 20, 100, 10},
        unattended_case{"soft_errors_from_a_pipe_at_its_end", retrying, 0, "--read b:100+10 --passes 20", ": |",
                        false, 8, "passes", 20, 100, 10},
        // Only a terminal's keys stop the read early: bytes from a file or a pipe are no keys.
        unattended_case{"failures_with_keys_in_a_file", failing, 0, "--read B:100+10 --passes 20", "<KEYS", false,
                        1, "passes", 20, 100, 10},
        unattended_case{"healthy_with_a_byte_from_a_pipe", healthy, 0, "--read B:100+10 --passes 7", "echo x |",
                        false, 0, "passes", 7, 100, 10},
        unattended_case{"for_a_second_with_a_byte_from_a_pipe", "sim:sectors=2391,latency=20", 0,
                        "--read B:0 --for 1", "echo x |", false, 0, "for", 0, 0, 1},
        unattended_case{"failures_and_soft_errors_from_an_empty_file", failing_and_retrying, 0,
                        "--read B:100+10 --passes 40", "<EMPTY", false, 9, "passes", 40,
                        100, 10},
        // Every pass fails and so tells no tries, yet sector 102 needs them on each.
        unattended_case{"a_sector_soft_on_failed_passes", "sim:sectors=2391,bad=105,soft=102:3@1", 0,
                        "--per-sector --read B:100+10 --passes 10", "</dev/null", false, 9, "passes", 10, 100, 10},
        unattended_case{"an_image_tells_no_tries", "", 2400, "--read B:0+100 --passes 5", "</dev/null", false, 0,
                        "passes", 5, 0, 100},
        unattended_case{"past_the_end_of_an_image_with_input_closed", "", 2000,
                        "--read B:2300+10 --side 1 --passes 3", "<&-", false, 1, "passes", 3, 2300, 10},
        // Opened while standard output is closed, the log must not become the screen.
        unattended_case{"screen_closed", healthy, 0, "--read B:7 --passes 4", "</dev/null", true, 0, "passes", 4, 7,
                        1},
        unattended_case{"for_a_second", "sim:sectors=2391,latency=20", 0, "--read B:0 --for 1", "</dev/null", false,
                        0, "for", 0, 0, 1},
        unattended_case{"the_first_limit_reached_stops", healthy, 0, "--read B:0 --passes 3 --for 1h", "</dev/null",
                        false, 0, "passes", 3, 0, 1},
        unattended_case{"range_rules_of_the_menu", healthy, 0, "--read B:5000+500 --passes 2", "</dev/null", false,
                        0, "passes", 2, 1223, 1}),
    [](const auto &row) { return std::string(row.param.name); });

// --- with a terminal ---

class same_keys_typed : public testing::TestWithParam<const char *> {};

// The read ends after its passes and quits; the same keys typed, a key
// after as many passes and Q give the same bytes around the passes, and
// the same passes.
TEST_P(same_keys_typed, screen_bytes_echo_included)
{
    const std::string drive = "sim:sectors=2391,latency=10,weak=2000-2009:4@0.1,seed=5";
    const std::vector<std::string> plain = {"--terminal", GetParam(), "-b", drive};
    std::vector<std::string> started = plain;
    started.insert(started.end(), {"--read", "B:2000+10", "--side", "1", "--passes", "5"});

    // The summaries differ in their times: standard error goes apart.
    scratch_dir dir;
    auto started_run = start_cf(started, dir.file("err"));
    int started_status = started_run->wait_exit(60s);
    EXPECT_EQ(started_run->modes().c_lflag, started_run->initial_modes().c_lflag);

    auto typed_run = start_cf(plain, dir.file("err"));
    pty_session &typed = *typed_run;
    ASSERT_TRUE(::started(typed));
    ASSERT_TRUE(command(typed, "B"));
    ASSERT_TRUE(command(typed, "1"));
    ASSERT_TRUE(enter_number(typed, "S", "2000"));
    ASSERT_TRUE(enter_number(typed, "N", "10"));
    std::size_t from = typed.output().size();
    typed.send("R");
    ASSERT_TRUE(typed.wait_for([&](const screen_model &) { return outcome_lines(typed.output(), from).size() >= 5; },
                               60s));
    typed.send("x");
    ASSERT_TRUE(typed.wait_for_output("Enter Choice... ", from));
    typed.send("Q");
    EXPECT_EQ(exit_status(typed.wait_exit()), 0); // an operator's session

    split_run by_option = split(started_run->output()), by_hand = split(typed.output());
    EXPECT_EQ(by_option.before, by_hand.before);
    EXPECT_EQ(by_option.after, by_hand.after);
    ASSERT_EQ(by_option.outcomes.size(), 5u);
    ASSERT_GE(by_hand.outcomes.size(), 5u);
    EXPECT_TRUE(std::equal(by_option.outcomes.begin(), by_option.outcomes.end(), by_hand.outcomes.begin()));
    bool failed = std::count(by_option.outcomes.begin(), by_option.outcomes.end(), "") < 5;
    EXPECT_TRUE(failed); // the seed fails some of the five
    EXPECT_EQ(exit_status(started_status), failed ? 1 : 0);
}

// VT52 only: in ANSI mode the terminal is painted from the shadow screen,
// and which bytes it is sent depends on when each painting falls.
INSTANTIATE_TEST_SUITE_P(terminals, same_keys_typed, testing::Values("vt52"),
                         [](const auto &row) { return std::string(row.param); });

// A key stops the read at once; the menu is back, and the verdict at Q is
// that read's, whatever the reads the operator starts after it find.
TEST(key_during_the_read, stops_it_and_the_verdict_stays_that_of_the_read)
{
    scratch_dir dir;
    auto cf = start_cf({"--terminal", "vt52", "-b", failing, "--read", "B:500", "--passes", "1000000", "--log",
                        dir.file("log")},
                       dir.file("err"));
    ASSERT_TRUE(cf->wait_for([&](const screen_model &) { return outcome_lines(cf->output(), 0).size() >= 3; }, 60s));
    std::size_t from = cf->output().size();
    cf->send("x");
    ASSERT_TRUE(cf->wait_for_output("Enter Choice... ", from)) << cf->screen().dump();
    EXPECT_EQ(cf->screen().row(6), status_line(2, 500, 0, 1));

    ASSERT_TRUE(enter_number(*cf, "S", "100"));
    ASSERT_TRUE(enter_number(*cf, "N", "10"));
    from = cf->output().size();
    cf->send("R");
    ASSERT_TRUE(cf->wait_for([&](const screen_model &) { return outcome_lines(cf->output(), from).size() >= 3; }, 60s));
    cf->send("x");
    ASSERT_TRUE(cf->wait_for_output("Enter Choice... ", from));
    cf->send("Q");
    EXPECT_EQ(exit_status(cf->wait_exit()), 0);

    std::vector<log_event> stops = events_of(read_log_events(dir.file("log")), "stop");
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0]["by"], "key");
    EXPECT_EQ(stops[0]["failed"], 0);
    EXPECT_LT(stops[0]["passes"].get<std::uint64_t>(), 1000000u);
    EXPECT_GT(stops[1]["failed"].get<std::uint64_t>(), 0u);
}

// A key already waiting at the terminal stops the read before its first
// pass.  The shell takes its own line and leaves the key after it in the
// terminal's queue before cf starts, so the key waits whatever cf's pace.
TEST(key_before_the_first_pass, no_pass_ran_is_16)
{
    pty_session cf("/bin/sh", {"-c", "read line; exec \"$0\" \"$@\"", cf_binary, "--terminal", "vt52", "-b",
                               healthy, "--read", "B:0", "--passes", "5"});
    cf.send("go\nx");
    ASSERT_TRUE(cf.wait_for_output("Press any key to terminate..."));
    ASSERT_TRUE(cf.wait_for_output("Enter Choice... ", cf.output().find("terminate...")));
    EXPECT_TRUE(outcome_lines(cf.output(), 0).empty());
    cf.send("Q");
    EXPECT_EQ(exit_status(cf.wait_exit()), 16);
}

// --- the log, read back ---

// Milliseconds since the epoch of cf's local ISO 8601 time with its offset.
long long epoch_ms(const std::string &stamp)
{
    std::tm fields{};
    int ms = 0, zone_h = 0, zone_m = 0;
    char sign = '+';
    EXPECT_EQ(std::sscanf(stamp.c_str(), "%d-%d-%dT%d:%d:%d.%3d%c%d:%d", &fields.tm_year, &fields.tm_mon,
                          &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec, &ms, &sign, &zone_h,
                          &zone_m),
              10)
        << stamp;
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    long long offset_s = (zone_h * 3600LL + zone_m * 60) * (sign == '-' ? -1 : 1);
    return (static_cast<long long>(timegm(&fields)) - offset_s) * 1000 + ms;
}

// Passes and failed passes of each read, with its span from "t", by jq from
// the documented fields alone: the running totals of the read's last line
// that carries them (outcome lines are paced, ten a second at most, so
// their passes no longer mark every change).
const char jq_counts[] = R"jq(
  reduce .[] as $line ([]; if $line.event == "start" then . + [[$line]] else .[:-1] + [.[-1] + [$line]] end)
  | .[]
  | (map(select(.failed != null)) | last) as $totals
  | "\($totals.passes) \($totals.failed) \(.[-1].t - .[0].t)"
)jq";

TEST(log_read_back, jq_counts_what_the_summary_counts_from_the_documented_fields)
{
    if (run_command("command -v jq").empty())
        GTEST_SKIP() << "jq is not installed (tools/install-deps --tests installs it)";
    scratch_dir dir;
    const std::string drive = "sim:sectors=2391,latency=2,weak=100-101:4@0.3,soft=102-103:3@0.2,seed=3";
    const std::string log = dir.file("night \"1\".jsonl"); // a name JSON must escape
    const std::vector<std::string> args = {cf_binary, "--disk-types", "1440,2880", "-b", drive, "--read",
                                           "B:100+4", "--passes", "200", "--log", log};
    std::string command;
    for (const std::string &arg : args)
        command += "'" + arg + "' ";
    EXPECT_EQ(exit_status(std::system((command + "</dev/null >/dev/null 2>" + dir.file("err")).c_str())), 9);

    std::vector<log_event> lines = read_log_events(log);
    ASSERT_GE(lines.size(), 3u);
    const log_event &start = lines.front();
    EXPECT_EQ(start["event"], "start");
    EXPECT_EQ(start["version"], 3);
    std::string version = run_command(cf_binary + " --version");
    EXPECT_EQ(start["cf_version"], version.substr(3, version.find_first_of(" \n", 3) - 3));
    EXPECT_EQ(start["command_line"], log_event(args));
    EXPECT_EQ(start["disk_types"], (log_event{1440, 2880}));
    EXPECT_TRUE(start["retries"].is_null()); // only the floppy controller takes --retries
    for (const log_event &line : lines) {
        ASSERT_TRUE(line["t"].is_number()) << line;
        EXPECT_EQ(std::llround(line["t"].get<double>() * 1000), epoch_ms(line["time"])) << line;
    }

    std::string program = dir.file("counts.jq");
    std::ofstream(program) << jq_counts;
    std::string counted = run_command("jq -rs -f " + program + " '" + log + "'");
    std::uint64_t passes = 0, failed = 0;
    double span_s = 0;
    ASSERT_EQ(std::sscanf(counted.c_str(), "%lu %lu %lf", &passes, &failed, &span_s), 3) << counted;
    EXPECT_EQ(passes, 200u);
    EXPECT_GT(failed, 0u);
    EXPECT_LT(failed, passes);
    std::string summary = read_file(dir.file("err"));
    EXPECT_NE(summary.find(": " + std::to_string(passes) + " passes in "), std::string::npos) << summary;
    EXPECT_NE(summary.find(", " + std::to_string(failed) + " failed ("), std::string::npos) << summary;
    const log_event &stop = lines.back();
    EXPECT_EQ(stop["failed"], failed);
    EXPECT_GE(span_s, stop["seconds"].get<double>() - 0.002);
}

} // namespace
