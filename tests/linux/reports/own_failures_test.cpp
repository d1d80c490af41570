// A pass that failed for cf's own reasons (no descriptor, no memory) is a
// failed pass like any other in the counts, but the summary and the log
// name it as cf's, never as the disk's General failure.
#include "drives/drive_table.h"
#include "drives/read_pass.h"
#include "platform/platform.h"
#include "reports/pass_counts.h"
#include "reports/read_reports.h"
#include "reports/run_log.h"
#include "reports/run_summary.h"
#include "support/host.h"
#include "text/report_text.h"
#include "support/summary_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <sstream>
#include <unistd.h>

namespace {

using namespace linux_layer;
using namespace std::chrono_literals;

// good, cf's EMFILE twice, the disk's own General failure, cf's ENOMEM, good
const pass_result script[] = {
    {{false, 0}},
    {{true, dos::general_failure}, -1, std::nullopt, EMFILE},
    {{true, dos::general_failure}, -1, std::nullopt, EMFILE},
    {{true, dos::general_failure}},
    {{true, dos::general_failure}, -1, std::nullopt, ENOMEM},
    {{false, 0}},
};

// Feeds the six scripted passes straight to count_pass, with no log or device, then checks the
// counts and the summary made from them.
TEST(own_failures, count_as_failed_passes_apart_from_the_disks_codes_and_change_the_outcome)
{
    read_counts c;
    running_median median;
    std::vector<bool> changed;
    monotonic_time t{};
    for (const pass_result &p : script) {
        // Each pass lasts 1 ms and starts where the one before ended.
        pass_facts facts{p, t, t + 1ms};
        t += 1ms;
        changed.push_back(count_pass(c, median, facts).changed);
    }
    EXPECT_EQ(c.failed, 4u);
    // Four passes carry this code, but the three that also carry an errno are counted in
    // own_failed instead, which leaves one.
    EXPECT_EQ(c.by_code[dos::general_failure], 1u) << "cf's own failures counted as the disk's";
    EXPECT_EQ(c.own_failed[own_errno_index(EMFILE)], 2u);
    EXPECT_EQ(c.own_failed[own_errno_index(ENOMEM)], 1u);
    // The first pass counts as a change. The second EMFILE repeats the first, so it does not; the
    // disk's failure after it does, though the DOS code is the same, because the errno is gone.
    EXPECT_EQ(changed, (std::vector<bool>{true, true, false, true, true, true}));

    char buffer[1024];
    report_text text(buffer, sizeof buffer);
    add_summary(text, c, 0);
    // 4 of 6 passes is 66.7%. The largest count comes first, and the text is unwrapped because a
    // line break could fall inside the phrase.
    EXPECT_NE(unwrapped_summary(text.data())
                  .find("4 failed (66.7%): cf could not read: too many open files 2, General failure 1, "
                        "cf could not read: cannot allocate memory 1;"),
              std::string::npos)
        << text.data();
}

// What scripted still has to answer; the test reads until it is empty, as front() on an empty
// deque is undefined.
std::deque<pass_result> passes;

// Passes 100 ms apart: the log has a line for each change.
monotonic_time clock_now{};
// The clock is read at the start and the end of a pass, so two steps of 50 ms make 100 ms. Faster
// passes would have changes folded into a later line.
monotonic_time a_tenth_of_a_second_a_pass() { return clock_now += 50ms; }

pass_result scripted(std::uint8_t, std::uint16_t, std::uint16_t, void *)
{
    pass_result p = passes.front();
    passes.pop_front();
    return p;
}

TEST(own_failures, the_log_names_them_as_cfs_with_the_errno)
{
    std::string path = "/tmp/cf_own_failures." + std::to_string(getpid());
    unlink(path.c_str());
    const std::optional<std::string> no_drive_paths[26];
    ASSERT_EQ(open_log(path, no_drive_paths).why, "");
    passes.assign(std::begin(script), std::end(script));
    pass_reader = scripted;
    pass_clock = a_tenth_of_a_second_a_pass;
    // Obtaining the buffer begins the continuous read; passes outside one are not counted.
    void *buffer = obtain_buffer(512);
    while (!passes.empty())
        absolute_read(1, 1, 0, buffer);
    // This ends the read and writes the stop line, so it must come before the file is read.
    release_buffer(buffer);
    // Both hooks are global: left in place, they would reach later tests.
    pass_clock = monotonic_clock::now;
    pass_reader = read_pass;

    std::istringstream lines(read_file(path));
    unlink(path.c_str());
    std::vector<nlohmann::json> outcomes;
    nlohmann::json stop;
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] == "outcome")
            outcomes.push_back(event);
        if (event["event"] == "stop")
            stop = event;
    }
    // Six passes give five lines, since the repeated EMFILE changes nothing; index 2 is therefore
    // pass 4.
    ASSERT_EQ(outcomes.size(), 5u);
    EXPECT_EQ(outcomes[1]["text"], "cf could not read: too many open files");
    EXPECT_EQ(outcomes[1]["cf_errno"], "EMFILE");
    EXPECT_EQ(outcomes[1]["code"], dos::general_failure); // as the screen showed it
    EXPECT_EQ(outcomes[2]["text"], "General failure");
    EXPECT_FALSE(outcomes[2].contains("cf_errno"));
    EXPECT_EQ(outcomes[3]["cf_errno"], "ENOMEM");
    nlohmann::json failures = stop["failures"];
    // Here the disk's codes come before cf's own errnos, whatever their counts, unlike in the
    // summary.
    ASSERT_EQ(failures.size(), 3u) << stop.dump();
    EXPECT_EQ(failures[0]["text"], "General failure");
    EXPECT_EQ(failures[0]["passes"], 1);
    EXPECT_EQ(failures[1]["text"], "cf could not read: too many open files");
    EXPECT_EQ(failures[1]["passes"], 2);
    EXPECT_EQ(failures[2]["cf_errno"], "ENOMEM");
}

} // namespace
