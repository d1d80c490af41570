// Which sectors fail, as the reports tell it: the first failing sector of
// each failed pass and the read's running totals in every outcome event,
// read from simulated drives through absolute_read on a clock of the test's own.
#include "drives/simulated_drive.h"
#include "platform/shared/dos_codes.h"
#include "reports/pass_counts.h"
#include "reports/read_reports.h"
#include "reports/run_summary.h"
#include "reports/sector_summary.h"
#include "reports/status_line.h"
#include "simulated_read_fixture.h"
#include "support/run_log.h"
#include "text/report_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

#include <map>
#include <regex>

namespace {

using namespace linux_layer;

class sector_reports : public simulated_read_test {
protected:
    void SetUp() override
    {
        set_pass_time(1000000000);
        simulated_read_test::SetUp();
    }
};

// The same code at two sectors: a move of the first failing sector is a
// change of the outcome, though row 21 stays "Data error".
TEST_F(sector_reports, each_failed_pass_names_its_first_failing_sector_and_a_move_is_a_change)
{
    const std::string map = "sim:sectors=2880,weak=3@0.5,bad=5,seed=4";
    parsed_fault_map faults = parse_fault_map(map);
    ASSERT_EQ(faults.trouble.why, "");
    simulated_drive twin(faults.map); // draws as drive B: does, pass for pass
    std::vector<std::int32_t> expected;
    for (int pass = 0; pass < 40; ++pass) {
        expected.push_back(twin.read(0, 10).first_failed_sector);
    }
    use_drive(map);
    std::vector<log_event> log = read_passes(0, 10, 40);

    std::vector<std::int32_t> seen(40, -2);
    std::int32_t last = -2;
    std::size_t outcomes = 0;
    for (const log_event &event : log) {
        if (event["event"] != "outcome")
            continue;
        ++outcomes;
        int pass = event["pass"];
        EXPECT_EQ(event["passes"], pass);
        EXPECT_TRUE(event["soft"].is_null()); // the map tells no tries
        last = event["first_failed_sector"].get<std::int32_t>();
        for (int p = pass; p <= 40; ++p)
            seen[static_cast<std::size_t>(p - 1)] = last; // it stands until the next event
        EXPECT_EQ(event["code"], dos::data_error);
    }
    EXPECT_EQ(seen, expected);
    std::size_t moves = 1;
    for (std::size_t i = 1; i < expected.size(); ++i)
        moves += expected[i] != expected[i - 1];
    EXPECT_EQ(outcomes, moves);
    EXPECT_GT(moves, 10u);
    EXPECT_EQ(log.back()["failed"], 40);
}

TEST_F(sector_reports, totals_in_every_event_and_null_where_the_sector_is_not_known)
{
    use_drive("sim:sectors=2880,soft=1:3@0.5,empty,seed=2");
    std::vector<log_event> log = read_passes(0, 4, 3);
    std::vector<log_event> outcomes = events_of(log, "outcome");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0]["text"], "Drive not ready");
    EXPECT_TRUE(outcomes[0]["first_failed_sector"].is_null());
    EXPECT_EQ(outcomes[0]["failed"], 1);
    EXPECT_TRUE(outcomes[0]["soft"].is_null()); // no pass told its tries

    use_drive("sim:sectors=2880,soft=1:3@1");
    outcomes = events_of(read_passes(0, 4, 2), "outcome");
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1]["outcome"], "soft");
    EXPECT_TRUE(outcomes[1]["first_failed_sector"].is_null());
    EXPECT_EQ(outcomes[1]["passes"], 1);
    EXPECT_EQ(outcomes[1]["failed"], 0);
    EXPECT_EQ(outcomes[1]["soft"], 1);
}

// --- every sector judged: the summary, the map and the log agree ---

// What a sector did over the passes, found by reading it alone on a drive
// of its own: its draws are the same as within the run.
struct sector_truth {
    std::uint64_t failed = 0, soft = 0, passes = 0;
    std::map<int, std::uint64_t> codes;
};

struct judged_case {
    const char *name;
    const char *drive;
    std::uint16_t first, count;
    const char *map;       // the map's characters, the lines' numbers left out
    const char *top_line;  // the first weak-sector line; null: none
};

const judged_case judged_cases[] = {
    {"one_bad_sector_mid_run", "sim:sectors=2880,bad=105,soft=0:3@0", 100, 10, ".....X....",
     "   sector 105 (C2 H1 S16): failed 30 of 30 passes, Data error"},
    {"a_weak_sector_at_one_half", "sim:sectors=2880,weak=103@0.5,seed=9", 100, 6, "---x--", nullptr},
    {"a_soft_sector", "sim:sectors=2880,soft=101:4@1", 100, 3, ".s.", "   sector 101 (C2 H1 S12): soft 30 of 30 passes"},
    {"several", "sim:sectors=2880,weak=10-12:8@0.3,bad=14:6,soft=16:3@0.5,seed=5", 8, 10, "..xxx.X.s.", nullptr},
    {"past_the_end_of_the_image", "sim:sectors=1440", 1436, 8, "----XXXX",
     "   sector 1440: failed 30 of 30 passes, Sector not found"},
    {"a_run_of_one", "sim:sectors=2880,bad=7:4", 7, 1, "X", "   sector 7 (C0 H0 S8): failed 30 of 30 passes, Data error"},
    {"a_failure_that_ends_the_pass", "sim:sectors=2880,bad=3:12,bad=5", 0, 8, "---X????", nullptr},
    {"no_disk", "sim:empty", 0, 4, "????", nullptr},
};

class judged_run : public sector_reports, public testing::WithParamInterface<judged_case> {};

TEST_P(judged_run, summary_map_and_log_tell_each_sector_alike)
{
    const judged_case &c = GetParam();
    constexpr int passes = 30;
    parsed_fault_map faults = parse_fault_map(c.drive);
    ASSERT_EQ(faults.trouble.why, "");
    std::vector<sector_truth> truth(c.count);
    bool ends_early = std::string(c.name) == "a_failure_that_ends_the_pass";
    for (std::uint16_t i = 0; i < c.count && !ends_early; ++i) {
        simulated_drive alone(faults.map);
        for (int pass = 0; pass < passes; ++pass) {
            pass_result read = alone.read(static_cast<std::uint16_t>(c.first + i), 1);
            read_outcome o = read.outcome;
            if (o.code == dos::not_ready)
                continue; // not judged
            ++truth[i].passes;
            if (o.failed) {
                ++truth[i].failed;
                ++truth[i].codes[o.code];
            } else if (read.tries > 1) {
                ++truth[i].soft;
            }
        }
    }

    use_drive(c.drive, true);
    std::vector<log_event> log = read_passes(c.first, c.count, passes);
    const read_counts *counts = latest_read();
    ASSERT_NE(counts, nullptr);
    char buffer[8192];
    report_text text(buffer, sizeof buffer);
    add_summary(text, *counts, 0);
    std::string summary(text.data(), text.size());

    // The map, read back without its line numbers.
    std::string map;
    std::regex map_line(R"(\n   [ \d]{5} ([.\-sxX?]+))");
    for (std::sregex_iterator m(summary.begin(), summary.end(), map_line), end; m != end; ++m)
        map += (*m)[1];
    EXPECT_EQ(map, c.map) << summary;
    if (c.top_line) {
        EXPECT_NE(summary.find(std::string("\n") + c.top_line + "\n"), std::string::npos) << summary;
    }

    // The log's sectors are exactly the map's weak ones, with the counts of each sector read alone.
    const log_event &stop = log.back();
    ASSERT_EQ(stop["event"], "stop");
    std::string weak_in_log(c.count, ' ');
    for (const log_event &sector : stop["sectors"]) {
        int index = sector["sector"].get<int>() - c.first;
        ASSERT_GE(index, 0);
        ASSERT_LT(index, c.count);
        weak_in_log[static_cast<std::size_t>(index)] = '!';
        std::uint64_t failed = sector["failed"], soft = sector["soft"], judged = sector["passes"];
        std::uint64_t by_code = 0;
        for (const auto &[code, n] : sector["codes"].items())
            by_code += n.get<std::uint64_t>();
        EXPECT_EQ(by_code, failed) << sector;
        EXPECT_EQ(judged, static_cast<std::uint64_t>(passes)) << sector;
        EXPECT_EQ(sector["first_failure"].is_null(), failed == 0) << sector;
        if (ends_early)
            continue;
        const sector_truth &t = truth[static_cast<std::size_t>(index)];
        EXPECT_EQ(failed, t.failed) << sector;
        EXPECT_EQ(soft, t.soft) << sector;
        for (const auto &[code, n] : t.codes)
            EXPECT_EQ(sector["codes"][std::to_string(code)], n) << sector;
    }
    for (std::size_t i = 0; i < map.size() && i < weak_in_log.size(); ++i)
        EXPECT_EQ(weak_in_log[i] == '!', map[i] == 'x' || map[i] == 'X' || map[i] == 's') << i << " " << map;
    // A failed pass names a sector that the map has failing.
    for (const log_event &outcome : events_of(log, "outcome")) {
        if (outcome["first_failed_sector"].is_null())
            continue;
        auto index = static_cast<std::size_t>(outcome["first_failed_sector"].get<int>() - c.first);
        ASSERT_LT(index, map.size()) << outcome;
        EXPECT_TRUE(map[index] == 'x' || map[index] == 'X') << outcome;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, judged_run, testing::ValuesIn(judged_cases),
                         [](const auto &row) { return std::string(row.param.name); });

// The demo's reads, every one within a terminal's 80 columns, broken only
// between words: the text read back with its breaks undone is whole.
TEST_F(sector_reports, summary_of_the_demo_reads_fits_80_columns)
{
    const char *demo_b = "sim:sectors=2391,latency=0,weak=100-119:4@0.3,weak=1500-1530:8@0.2,bad=2000:4,"
                         "soft=40-59:3@0.05,seed=1,geometry=80x2x18";
    struct demo_read {
        std::uint16_t first, count;
        bool per_sector;
    };
    for (demo_read r : {demo_read{100, 20, false}, demo_read{1500, 100, true}, demo_read{40, 60, true},
                        demo_read{1990, 20, true}}) {
        SCOPED_TRACE(r.first);
        use_drive(demo_b, r.per_sector);
        set_pass_time(37'123'456'789); // a long read: minutes, wide numbers
        read_passes(r.first, r.count, 200);
        char buffer[8192];
        report_text text(buffer, sizeof buffer);
        add_summary(text, *latest_read(), 0);
        std::string summary(text.data(), text.size());
        std::istringstream lines(summary);
        std::size_t longest = 0, continued = 0;
        for (std::string line; std::getline(lines, line);) {
            longest = std::max(longest, line.size());
            continued += line.starts_with("    ") && !line.starts_with("    map") &&
                         !std::regex_match(line, std::regex(" +[0-9]+ [-.sxX?]+"));
        }
        EXPECT_LE(longest, 80u) << summary;
        EXPECT_GT(continued, 0u) << summary; // these reads say more than a line holds
        if (r.first != 40) { // the soft run fails no pass
            EXPECT_TRUE(std::regex_search(summary, std::regex("failures\\s+from\\s+\\d\\d:\\d\\d:\\d\\d\\s+to\\s+"
                                                          "\\d\\d:\\d\\d:\\d\\d")))
            << summary;
        }
    }
}

// The summary lists ten weak sectors, worst first, and counts the rest.
TEST_F(sector_reports, ten_weak_sectors_worst_first_and_how_many_more)
{
    use_drive("sim:sectors=2880,bad=0-3,weak=4-13@0.5,seed=3", true);
    read_passes(0, 20, 40);
    char buffer[8192];
    report_text text(buffer, sizeof buffer);
    add_sector_summary(text, *latest_read());
    std::string summary(text.data(), text.size());
    std::regex weak_line(R"(   sector (\d+) \([^)]*\): failed (\d+) of 40 passes, Data error\n)");
    std::vector<std::pair<int, int>> listed; // failed, sector
    for (std::sregex_iterator m(summary.begin(), summary.end(), weak_line), end; m != end; ++m)
        listed.emplace_back(std::stoi((*m)[2]), std::stoi((*m)[1]));
    ASSERT_EQ(listed.size(), 10u) << summary;
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(listed[i], std::make_pair(40, static_cast<int>(i))) << summary;
    for (std::size_t i = 1; i < listed.size(); ++i)
        EXPECT_TRUE(listed[i - 1].first > listed[i].first ||
                    (listed[i - 1].first == listed[i].first && listed[i - 1].second < listed[i].second))
            << summary;
    EXPECT_NE(summary.find("\n   and 4 more\n"), std::string::npos) << summary;
}

// The status line tells the latest pass and the worst sector so far, after
// the counts and before the time of a pass; without the option, neither.
TEST_F(sector_reports, status_line_tells_the_sectors_read_and_the_worst)
{
    auto status = [](std::size_t width = 256) {
        char buffer[256];
        report_text text(buffer, sizeof buffer);
        add_status_text(text, *latest_read(), 0, width);
        return std::string(text.data(), text.size());
    };
    use_drive("sim:sectors=2880,bad=105,weak=102@0.5", true);
    read_passes(100, 10, 5);
    EXPECT_NE(status().find("failed 5 (100.0%)  this pass 9 of 10 sectors read  worst sector 105  "), std::string::npos)
        << status();
    // Where the sectors read have no room beside the counts, the worst
    // sector, which goes before them, still has its.
    EXPECT_EQ(status(70).rfind("B: sectors 100-109  passes 5  failed 5 (100.0%)  worst sector 105", 0), 0u)
        << status(70);
    EXPECT_EQ(status(70).find("this pass"), std::string::npos) << status(70);
    use_drive("sim:sectors=2880,bad=105,weak=102@0.5", false);
    read_passes(100, 10, 5);
    EXPECT_EQ(status().find("this pass"), std::string::npos) << status();
}

} // namespace
