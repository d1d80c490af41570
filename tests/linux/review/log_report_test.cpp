// cf --report LOG [--svg FILE] through run_report: the text of the log
// fixtures checked against cf's own counts in their stop lines and against a
// jq program; the bad inputs; where the picture is written and where not;
// what the picture holds.
#include "report_fixture.h"
#include "review/log_reader.h"
#include "review/log_time.h"
#include "review/read_timeline.h"
#include "support/case_name.h"
#include "support/host.h"
#include "support/run_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using namespace linux_layer;

// What the report says of one read.
struct reported_read {
    // Filled by reads_of from the printed report alone, so the tests check what a user reads and
    // not the program's inner counts.
    std::uint64_t passes = 0, failed = 0;
    // Empty where the totals line gives no number of soft passes: not known, or counted by sector
    // only.
    std::optional<std::uint64_t> soft;
    std::uint64_t longest_good = 0;
    // Failure text to the passes that failed with it.
    std::map<std::string, std::uint64_t> texts;
    struct row {
        std::string label;
        // A row whose soft column is "-" is stored with soft 0, so sums over rows need no special
        // case.
        std::uint64_t passes, failed, soft;
        std::string bar;
    };
    std::vector<row> rows;
    // The lines of this read from its "Read N" heading on, each ended with a newline, for tests
    // that look for a phrase.
    std::string text;
};

// Walks the report line by line and adds what it finds to the latest read. A line starting with
// "Read " opens a new one; what stands before the first, such as the heading with the count of
// reads, is dropped.
std::vector<reported_read> reads_of(const std::string &report)
{
    // For "  40 passes: 0 failed (0.0%), soft 28 (70.0%)" group 1 is 40, group 3 is 0 and group 5
    // is 28. Group 5 takes part only where soft is followed by a number; the other wordings match
    // the line and leave it unset.
    static const std::regex totals(R"(^  (\d+) pass(es)?: (\d+) failed \([^)]*\), (soft (\d+)|soft not known|a sector soft on|soft counted by sector))");
    // Two blanks and a capital letter set a failure text apart from the report's own lower-case
    // lines at the same indent, such as "  weak sectors: 3 of 20".
    static const std::regex text_line(R"(^  ([A-Z][A-Za-z0-9 -]*) (\d+)$)");
    static const std::regex longest(R"(^  longest good stretch: (\d+) pass)");
    // Group 1 is the clock label, with or without seconds, then 3 passes, 4 failed, 5 soft or "-",
    // and 7 the bar, which is empty when the row has none.
    static const std::regex row(R"(^    (\d\d:\d\d(:\d\d)?) +(\d+) +(\d+) +(\d+|-)(  (.*))?$)");
    std::vector<reported_read> reads;
    std::istringstream in(report);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.rfind("Read ", 0) == 0)
            reads.emplace_back();
        if (reads.empty())
            continue;
        reported_read &r = reads.back();
        r.text += line + "\n";
        if (std::regex_search(line, m, totals)) {
            r.passes = std::stoull(m[1]);
            r.failed = std::stoull(m[3]);
            // An unmatched group would give stoull an empty string, which throws.
            if (m[5].matched)
                r.soft = std::stoull(m[5]);
        } else if (std::regex_search(line, m, longest)) {
            r.longest_good = std::stoull(m[1]);
        } else if (std::regex_search(line, m, row)) {
            r.rows.push_back({m[1], std::stoull(m[3]), std::stoull(m[4]), m[5] == "-" ? 0 : std::stoull(m[5]), m[7]});
        } else if (std::regex_search(line, m, text_line) && r.rows.empty()) {
            // Texts are taken only until the first timeline row, so that a later line of the same
            // shape cannot add to them.
            r.texts[m[1]] = std::stoull(m[2]);
        }
    }
    return reads;
}

// Copies lines first to last, counted from 1 and both included, and appends them, so that a test
// can let a log grow in steps. Each copied line gets its newline.
void copy_lines(const std::string &from, const std::string &to, std::size_t first, std::size_t last)
{
    std::ifstream in(from);
    std::ofstream out(to, std::ios::app);
    std::string line;
    for (std::size_t n = 1; std::getline(in, line) && n <= last; ++n)
        if (n >= first)
            out << line << '\n';
}

// --- every read of a complete log: the report agrees with cf's own counts ---

// The stop line of each read, in the order of their start lines: the stop
// of the same run after each start (runs sharing a log stop in any order).
std::vector<log_event> stops_by_read(const std::vector<log_event> &lines)
{
    std::vector<log_event> stops;
    // The latest read begun by each run. Lines that name no run share the empty key, and a new
    // start line takes the key over, which fits logs whose reads follow one another.
    std::map<std::string, std::size_t> read_of_run;
    for (const log_event &line : lines) {
        std::string run = line.value("run", "");
        if (line["event"] == "start") {
            // The size before the push is the index of the slot made on the next line. That slot
            // stays null until the stop arrives.
            read_of_run[run] = stops.size();
            stops.emplace_back();
        } else if (line["event"] == "stop") {
            // Both at() calls throw for a stop whose run never started, which ends the test rather
            // than filling a wrong slot.
            stops.at(read_of_run.at(run)) = line;
        }
    }
    return stops;
}

class complete_log : public testing::TestWithParam<const char *> {};

// The stop line holds the totals cf counted while reading; the report works out its own from the
// log. The test pairs the two by the order of the start lines and compares each number.
TEST_P(complete_log, agrees_with_the_counts_of_its_stop_lines)
{
    std::string log = log_fixture(GetParam());
    report_run run = report_of(log);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<reported_read> reads = reads_of(run.out);
    std::vector<log_event> stops = stops_by_read(read_log_events(log));
    // Reads must equal stop events and also start events (one slot each), so a fixture with a read
    // that never stopped fails here before any slot is used.
    ASSERT_EQ(reads.size(), events_of(read_log_events(log), "stop").size()) << run.out;
    ASSERT_EQ(reads.size(), stops.size()) << run.out;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i + 1));
        const log_event &stop = stops[i];
        const reported_read &r = reads[i];
        EXPECT_EQ(r.passes, stop["passes"].get<std::uint64_t>());
        EXPECT_EQ(r.failed, stop["failed"].get<std::uint64_t>());
        // A null soft means the passes told no tries, and the report must then print no number,
        // not a 0.
        if (stop["soft"].is_null()) {
            EXPECT_FALSE(r.soft);
        } else {
            EXPECT_EQ(r.soft, stop["soft"].get<std::uint64_t>());
        }
        EXPECT_EQ(r.longest_good, stop["longest_good_run"].get<std::uint64_t>());
        // Where a stop line lists no failures there is nothing to hold the texts against.
        if (stop.contains("failures")) {
            std::map<std::string, std::uint64_t> texts;
            for (const log_event &f : stop["failures"])
                texts[f["text"]] = f["passes"];
            EXPECT_EQ(r.texts, texts);
        }
        // The timeline's intervals share out the passes, about 40 of them at most.
        std::uint64_t passes = 0, failed = 0, soft = 0;
        for (const auto &row : r.rows) {
            passes += row.passes;
            failed += row.failed;
            soft += row.soft;
        }
        // Each pass must fall into exactly one row: one lost or counted twice at an interval's
        // edge would show in these sums.
        EXPECT_EQ(passes, r.passes);
        EXPECT_EQ(failed, r.failed);
        // An unknown soft sums to 0 as well, because reads_of stores "-" as 0.
        EXPECT_EQ(soft, r.soft.value_or(0));
        EXPECT_LE(r.rows.size(), 41u);
    }
}

// Only logs in which every read has its stop line belong here, as the test asserts. The name goes
// through case_name because gtest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(fixtures, complete_log,
                         testing::Values("night.jsonl", "several_reads.jsonl", "soft_only.jsonl", "sectors.jsonl",
                                         "flicker.jsonl", "demo.jsonl", "two_runs.jsonl", "two_minutes.jsonl", "few_ms.jsonl"),
                         [](const auto &param_info) { return case_name(param_info.param); });

// --- several logs, and the report as JSON ---

// Each log in turn, a refused one named and the rest reported; the picture
// of several logs one document, a section each, on standard output for "-".
TEST(report_of_several_logs, reports_each_in_turn_and_refuses_the_bad_one_by_name)
{
    // The refused log stands between two good ones, so the test sees that reading goes on after
    // it.
    std::vector<std::string> logs = {log_fixture("soft_only.jsonl"), log_fixture("not_cf.jsonl"), log_fixture("sectors.jsonl")};
    report_run text = report_of(logs, "", false);
    // One refused log makes the status 2 even though the others were reported.
    EXPECT_EQ(text.status, 2);
    EXPECT_EQ(text.err, report_of(log_fixture("not_cf.jsonl")).err);
    // The reports are what each log gives alone, parted by one blank line, and the refused log
    // leaves no gap.
    EXPECT_EQ(text.out, report_of(logs[0]).out + "\n" + report_of(logs[2]).out);

    report_run svg = report_of(logs, "-", false);
    EXPECT_EQ(svg.status, 2);
    ASSERT_TRUE(svg.out.starts_with("<?xml")) << svg.out.substr(0, 200);
    // Several logs share one root element, and the log number in the ids keeps them apart. Numbers
    // go to the logs drawn, so the third log given is log2 after the second was refused.
    EXPECT_EQ(count_of(svg.out, "<svg "), 1u);
    EXPECT_EQ(count_of(svg.out, "<g id=\"log1-read"), 1u);
    EXPECT_EQ(count_of(svg.out, "<g id=\"log2-read"), 1u);
    EXPECT_EQ(svg.out.find("continuous read\n"), std::string::npos) << "no text beside the picture";

    scratch_dir dir;
    std::string file = dir / "p.svg";
    report_run both = report_of({logs[0], logs[2]}, file, false);
    // Without the bad log the status is 0, yet text and picture are the same as before: a refused
    // log shows only in the messages and the status.
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, text.out);
    EXPECT_EQ(read_file(file), svg.out);

    // With every log refused even "-" prints nothing, where an empty document might pass for a
    // result.
    report_run none = report_of({logs[1], log_fixture("empty.jsonl")}, "-", false);
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "") << "no picture of no log";
    EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 2) << none.err;
}

// The JSON document says what the text says, read by read.
class report_as_json : public testing::TestWithParam<const char *> {};

// Runs both forms of the report on one log and holds them together field by field. The text is the
// reference, read through reads_of, so no expected numbers are kept per fixture.
TEST_P(report_as_json, tells_what_the_text_report_tells)
{
    std::string log = log_fixture(GetParam());
    report_run text = report_of(log), as_json = report_of({log}, "", true);
    ASSERT_EQ(as_json.status, 0) << as_json.err;
    log_event document = log_event::parse(as_json.out);
    EXPECT_EQ(document["version"], 1);
    std::vector<reported_read> reads = reads_of(text.out);
    ASSERT_EQ(document["reads"].size(), reads.size());
    // Group 1 is "none" or the count of weak sectors, group 4 the sectors judged on no pass, unset
    // when the line has no such part.
    static const std::regex weak(R"(\n  weak sectors: (none|\d+) of (\d+)(, (\d+) judged on no pass)?)");
    // A smatch holds iterators into the string it was found in, so these stay good only as long as
    // text.out is left unchanged.
    std::vector<std::smatch> weak_lines;
    for (auto m = std::sregex_iterator(text.out.begin(), text.out.end(), weak); m != std::sregex_iterator(); ++m)
        weak_lines.push_back(*m);
    // Index of the next weak line of the text. It moves only for reads with sector counts, since
    // the text prints the line for those alone.
    std::size_t per_sector = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i + 1));
        const log_event &read = document["reads"][i];
        const reported_read &r = reads[i];
        EXPECT_EQ(read["log"], log);
        EXPECT_EQ(read["read"], i + 1);
        // The heading is put together from the JSON's line and drive, so both are checked against
        // the text at once.
        EXPECT_NE(r.text.find("Read " + std::to_string(i + 1) + " (line " + std::to_string(read["line"].get<int>()) + "): " +
                              read["drive"].get<std::string>() + ":"), std::string::npos);
        EXPECT_EQ(read["passes"], r.passes);
        EXPECT_EQ(read["failed"], r.failed);
        if (r.soft) {
            EXPECT_EQ(read["soft"], *r.soft);
        } else {
            EXPECT_TRUE(read["soft"].is_null());
        }
        EXPECT_EQ(read["longest_good_run"], r.longest_good);
        std::map<std::string, std::uint64_t> texts;
        for (const log_event &t : read["texts"])
            texts[t["text"]] = t["passes"];
        EXPECT_EQ(texts, r.texts);
        const log_event &intervals = read["timeline"]["intervals"];
        ASSERT_EQ(intervals.size(), r.rows.size());
        for (std::size_t n = 0; n < r.rows.size(); ++n) {
            EXPECT_EQ(intervals[n]["passes"], r.rows[n].passes);
            EXPECT_EQ(intervals[n]["failed"], r.rows[n].failed);
            // Position 11 is just past the date and the T: "2026-12-22T22:00:00" gives "22:00" for
            // a label of five characters, and the seconds too when the label has eight.
            EXPECT_EQ(intervals[n]["start"].get<std::string>().substr(11, r.rows[n].label.size()), r.rows[n].label);
        }
        // The status is a sum of bits as in cf's exit status: 1 for a failed pass, 8 for soft, 16
        // for a read without any pass.
        int status = read["verdict"]["status"];
        EXPECT_EQ((status & 1) != 0, r.failed > 0);
        EXPECT_EQ((status & 16) != 0, r.passes == 0);
        EXPECT_EQ(read["verdict"]["failed"], (status & 1) != 0);
        // Null means the log counted no sectors; such a read has no weak line in the text, so none
        // is used up.
        if (read["weak_sectors"].is_null())
            continue;
        // A read with sector counts but no line left in the text would otherwise index past the
        // end.
        ASSERT_LT(per_sector, weak_lines.size());
        const std::smatch &line = weak_lines[per_sector++];
        EXPECT_EQ(read["weak_sectors"].size(), line[1] == "none" ? 0 : std::stoull(line[1]));
        // The text leaves the "judged on no pass" part out when the number is 0, while the JSON
        // still states it.
        EXPECT_EQ(read["never_judged"], line[4].matched ? std::stoull(line[4]) : 0);
        for (const log_event &sector : read["weak_sectors"]) {
            EXPECT_TRUE(sector["failed"] > 0 || sector["soft"] > 0) << sector;
            // The condition names the forbidden pair, a soft sector without bit 8. Sectors that
            // were never soft pass whatever the bit is.
            EXPECT_EQ(sector["soft"] > 0 && !(status & 8), false) << "a soft sector makes the verdict +8";
        }
    }
    // Every weak line of the text must have found its read, or the JSON left out sector counts
    // that the text shows.
    EXPECT_EQ(per_sector, weak_lines.size());
}

// The verdict cf ended that read with: its exit status was 9, failed and soft.
TEST(report_as_json, gives_the_verdict_the_read_ended_with)
{
    report_run run = report_of({log_fixture("two_minutes.jsonl")}, "", true);
    ASSERT_EQ(run.status, 0) << run.err;
    log_event verdict = log_event::parse(run.out)["reads"][0]["verdict"];
    // 9 is 1 + 8, failed and soft. The whole object is compared, so a field added to the verdict
    // fails here too.
    EXPECT_EQ(verdict, (log_event{{"status", 9}, {"failed", true}, {"soft", true}, {"no_pass", false}}));
}

// Logs cut short can be in this list, as the two forms are compared with each other and not with
// stop lines.
INSTANTIATE_TEST_SUITE_P(fixtures, report_as_json,
                         testing::Values("cut_mid_line.jsonl", "demo.jsonl", "flicker.jsonl", "long_reads.jsonl",
                                         "never_judged.jsonl", "night.jsonl", "sectors.jsonl", "several_reads.jsonl",
                                         "soft_by_sector.jsonl", "soft_only.jsonl", "three_runs_cut.jsonl",
                                         "three_runs_many_texts.jsonl", "two_minutes.jsonl", "two_runs.jsonl", "few_ms.jsonl",
                                         "weeks_and_hours.jsonl"),
                         [](const auto &param_info) { return case_name(param_info.param); });

// --- what each fixture shows ---

TEST(report_of_a_night, puts_the_failures_on_the_local_clock_where_the_log_has_them)
{
    report_run run = report_of(log_fixture("night.jsonl"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<reported_read> reads = reads_of(run.out);
    ASSERT_EQ(reads.size(), 1u);
    const reported_read &night = reads[0];
    // The end stands without its date although the read ran past midnight; the zone is that of the
    // log's stamps.
    EXPECT_NE(night.text.find("2026-12-22 22:00:00 to 06:10:00 (+01:00), 8 h 10 min; stopped by a key"), std::string::npos)
        << night.text;
    // 490 minutes in steps of 15 make 33 rows, from 22:00 to 06:00; in steps of 10 they would make
    // 49, more than the 40 aimed at.
    EXPECT_NE(night.text.find("a line every 15 min, the bar the failed passes"), std::string::npos);
    EXPECT_NE(night.text.find("    2026-12-23\n    00:00"), std::string::npos) << "the date where midnight passes";
    ASSERT_FALSE(night.rows.empty());
    EXPECT_EQ(night.rows.front().label, "22:00");
    EXPECT_EQ(night.rows.back().label, "06:00");
    // A pass every 200 ms: 4,500 in each whole quarter of an hour, however far
    // apart the lines that count them.
    for (std::size_t i = 1; i + 1 < night.rows.size(); ++i)
        EXPECT_EQ(night.rows[i].passes, 4500u) << night.rows[i].label;
    // The drive failed most between 02:00 and 02:30: the longest bars.
    auto worst = std::max_element(night.rows.begin(), night.rows.end(),
                                  [](const auto &a, const auto &b) { return a.failed < b.failed; });
    // max_element gives the first of equal rows, so a tie with 02:15 would still name 02:00.
    EXPECT_EQ(worst->label, "02:00");
    // The row with the most failures has the full bar of 40 characters.
    EXPECT_EQ(worst->bar, std::string(40, '#'));
    // A row with few failures must not round down to an empty bar, and a row with none must not
    // have one.
    for (const auto &row : night.rows)
        EXPECT_EQ(row.bar.empty(), row.failed == 0) << row.label << ": a single failure shows";
}

TEST(report_of_several_reads, names_each_read_its_run_and_line)
{
    report_run run = report_of(log_fixture("several_reads.jsonl"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<reported_read> reads = reads_of(run.out);
    ASSERT_EQ(reads.size(), 3u);
    // The heading is the first line of the output and counts the reads; rfind with position 0
    // tests just the beginning.
    EXPECT_EQ(run.out.rfind(log_fixture("several_reads.jsonl") + ": 3 continuous reads\n", 0), 0u) << run.out.substr(0, 200);
    // With 18 sectors a track and two heads, sector 100 is 72 for two cylinders, 18 for head 0 and
    // 10 more, hence C2 H1 S11. The line in brackets is that of the read's start event.
    EXPECT_NE(reads[0].text.find("Read 1 (line 1): B: sector 100 (C2 H1 S11), sim:"), std::string::npos);
    EXPECT_NE(reads[1].text.find("Read 2 (line 44): B: sectors 1500-1509 (C41 H1 S7-C41 H1 S16)"), std::string::npos);
    EXPECT_NE(reads[2].text.find("Read 3 (line 51): B: sectors 40-59"), std::string::npos);
    EXPECT_NE(reads[0].text.find("a line every second"), std::string::npos) << "20 s fit in about 40 lines of a second";
}

TEST(report_of_soft_errors_only, draws_the_soft_errors_as_the_bars)
{
    report_run run = report_of(log_fixture("soft_only.jsonl"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<reported_read> reads = reads_of(run.out);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_NE(reads[0].text.find("40 passes: 0 failed (0.0%), soft 28 (70.0%)"), std::string::npos) << reads[0].text;
    EXPECT_NE(reads[0].text.find("the bar the soft errors"), std::string::npos);
    // The expected bar copies the length of the one seen, so only its character is checked,
    // together with its being there exactly when the row has soft passes.
    for (const auto &row : reads[0].rows)
        EXPECT_EQ(row.bar, row.soft ? std::string(row.bar.size(), '+') : "") << row.label;
}

TEST(report_of_per_sector_counts, lists_the_weak_sectors_and_maps_them_by_track)
{
    report_run run = report_of(log_fixture("sectors.jsonl"));
    ASSERT_EQ(run.status, 0) << run.err;
    // "t" gives the time; the ISO stamp the zone of the clock, across midnight.
    EXPECT_NE(run.out.find("2026-12-22 23:58:30 to 00:03:30 (-05:00), 5 min 0 s"), std::string::npos) << run.out;
    // The newline in the pattern makes sure that no "judged on no pass" part follows.
    std::size_t weak = run.out.find("  weak sectors: 3 of 20\n");
    ASSERT_NE(weak, std::string::npos) << run.out;
    // Searching from the weak list on keeps the timeline above from matching by chance; the
    // offsets compared below are within this part.
    std::string rest = run.out.substr(weak);
    std::size_t s104 = rest.find("    sector 104 (C2 H1 S15): 66 of 750 failed (8.8%), soft 0; Data error 66; from 23:58:33 to 00:03:26");
    std::size_t s117 = rest.find("    sector 117 (C3 H0 S10): 18 of 750 failed (2.4%)");
    std::size_t s112 = rest.find("    sector 112 (C3 H0 S5): 0 of 750 failed (0.0%), soft 76");
    EXPECT_NE(s104, std::string::npos) << rest;
    // The order is by failed passes, 66 before 18 before 0, so sector 112 comes last although it
    // was soft on 76 passes.
    EXPECT_LT(s104, s117) << "the most failing first";
    EXPECT_LT(s117, s112);
    // Sectors 100-119 are C2 H1 S11-18 and C3 H0 S1-12.
    EXPECT_NE(rest.find("      C2 H1            ....x...\n"), std::string::npos) << rest;
    // A dot is a good sector, s a soft one and x a failed one. The fifth place is S5, sector 112,
    // and the tenth S10, sector 117. In the row above, ten blanks stand for the sectors before
    // S11.
    EXPECT_NE(rest.find("      C3 H0  ....s....x..\n"), std::string::npos) << rest;
}

TEST(report_of_per_sector_counts, takes_a_sector_the_log_leaves_out_as_read_on_every_pass)
{
    // This cf lists only the sectors that ever failed or were soft: 98, 99
    // and 103 of flicker.jsonl, 44, 49 and 51 of the demo's third read.
    report_run flicker = report_of(log_fixture("flicker.jsonl"));
    ASSERT_EQ(flicker.status, 0) << flicker.err;
    // Without tracks the map has rows of 20 sectors: 98 and 99 are the last two places of row 80,
    // then 100 and 101 failed, 102 was soft and 103 is good again.
    EXPECT_NE(flicker.out.find("        80                    ..\n       100  xxs.\n"), std::string::npos) << flicker.out;
    // Weak are 100, 101 and 102; the three sectors the log leaves out count among the 6 as good.
    EXPECT_NE(flicker.out.find("  weak sectors: 3 of 6\n"), std::string::npos);
    report_run demo = report_of(log_fixture("demo.jsonl"));
    ASSERT_EQ(demo.status, 0) << demo.err;
    // The row begins at S5, which is sector 40, so the dots at places 5, 10 and 12 are sectors 44,
    // 49 and 51, those the log does not list.
    EXPECT_NE(demo.out.find("      C1 H0      ssss.ssss.s.ss\n"), std::string::npos) << demo.out;
    EXPECT_EQ(demo.out.find("judged on no pass\n"), std::string::npos) << "no sector unread";
}

// A format-3 log tells the passes that judged each sector: a sector no pass
// judged is '?', neither good nor weak, and counted apart.
TEST(report_of_per_sector_counts, shows_a_sector_no_pass_judged_as_unknown)
{
    report_run run = report_of(log_fixture("never_judged.jsonl"));
    ASSERT_EQ(run.status, 0) << run.err;
    // The four sectors are in both numbers: the run has 4, none is called weak, and all 4 are
    // counted as unjudged.
    EXPECT_NE(run.out.find("  weak sectors: none of 4, 4 judged on no pass\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("         0  ????\n"), std::string::npos) << run.out;
}

// The one line of soft: the passes that needed tries where the drive tells
// them, the passes with a soft sector where the log counts sectors; "not
// known" only where the log has neither.
TEST(report_of_soft_errors, says_what_the_log_counts_and_never_not_known_beside_sector_counts)
{
    // These pieces make a log of one read of sectors 40 and 41. The outcome and stop lines are
    // left open after their last comma, so that each case can add its own tries and soft fields
    // and the closing brace.
    const std::string start = R"({"event":"start","t":1798887600,"time":"2027-01-02T11:00:00.000+00:00","version":3,"drive":"B","first_sector":40,"last_sector":41})";
    const std::string outcome = R"({"event":"outcome","t":1798887601,"time":"2027-01-02T11:00:01.000+00:00","pass":1,"outcome":"good",)";
    const std::string stop = R"({"event":"stop","t":1798887610,"time":"2027-01-02T11:00:10.000+00:00","by":"key","passes":10,"failed":0,)";
    // Sector 41 is missing from "sectors" but covered by "judged", which gives first sector, last
    // sector and passes, here 10 passes for both.
    const std::string sectors = R"("sectors":[{"sector":40,"passes":10,"failed":0,"soft":4}],"judged":[[40,41,10]],"soft_sector_passes":4)";
    struct soft_case {
        // The strings tries and soft are JSON text, "null" included. per_sector is only a flag:
        // any text means yes, an empty one no.
        const char *name, *tries, *soft, *per_sector;
        const char *said;
    } cases[] = {
        {"per sector only", "null", "null", "yes", "10 passes: 0 failed (0.0%), a sector soft on 4 passes (40.0%)\n"},
        {"per pass only", "3", "2", "", "10 passes: 0 failed (0.0%), soft 2 (20.0%)\n"},
        {"both", "3", "2", "yes", "10 passes: 0 failed (0.0%), soft 2 (20.0%), a sector soft on 4 passes (40.0%)\n"},
        {"neither", "null", "null", "", "10 passes: 0 failed (0.0%), soft not known (the drive does not tell its tries)\n"},
    };
    for (const soft_case &c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        std::string log = dir / "soft.jsonl";
        // The stream is a temporary, closed at the end of the statement, so the log is whole on
        // disk before the report reads it.
        std::ofstream(log) << start << "\n"
                           << outcome << R"("tries":)" << c.tries << R"(,"passes":1,"failed":0,"soft":0})" << "\n"
                           << stop << R"("soft":)" << c.soft << (*c.per_sector ? "," + sectors : std::string()) << "}\n";
        report_run run = report_of(log);
        ASSERT_EQ(run.status, 0) << run.err;
        // Of 10 passes, 2 soft ones are 20.0% and 4 passes with a soft sector 40.0%; where both
        // are known both are printed, that of the passes first.
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        if (*c.per_sector) {
            EXPECT_NE(run.out.find("    sector 40: 0 of 10 failed (0.0%), soft 4\n"), std::string::npos) << run.out;
        }
    }
}

TEST(report_of_a_log_cut_short, leaves_the_cut_line_out_with_a_note)
{
    report_run run = report_of(log_fixture("cut_mid_line.jsonl"));
    EXPECT_EQ(run.status, 0);
    // The message goes to stderr but the status stays 0, as a log whose last line is unfinished is
    // still a log to report.
    EXPECT_EQ(run.err, "cf: " + log_fixture("cut_mid_line.jsonl") + ": line 21 is cut short (the log ends inside it); left out\n");
    std::vector<reported_read> reads = reads_of(run.out);
    ASSERT_EQ(reads.size(), 1u);
    // With no stop line the totals can come only from the lines that are whole.
    EXPECT_EQ(reads[0].passes, 53u) << "the pass of line 20, the last whole line";
    EXPECT_NE(reads[0].text.find("no stop line: the log ends here"), std::string::npos);
}

TEST(report_of_a_log_being_written, reads_what_is_there_and_more_when_it_grows)
{
    scratch_dir dir;
    std::string log = dir / "growing.jsonl";
    copy_lines(log_fixture("several_reads.jsonl"), log, 1, 30);
    std::string line_31 = read_log_events(log_fixture("several_reads.jsonl"))[30].dump();
    // 25 characters and no newline: the state a reader meets when it looks while cf is writing.
    std::ofstream(log, std::ios::app) << line_31.substr(0, 25);

    report_run early = report_of(log);
    EXPECT_EQ(early.status, 0);
    EXPECT_NE(early.err.find("line 31 is cut short"), std::string::npos) << early.err;
    ASSERT_EQ(reads_of(early.out).size(), 1u);

    std::ofstream(log, std::ios::app) << line_31.substr(25) << '\n';
    copy_lines(log_fixture("several_reads.jsonl"), log, 32, 43);
    report_run later = report_of(log);
    EXPECT_EQ(later.status, 0);
    EXPECT_EQ(later.err, "");
    ASSERT_EQ(reads_of(later.out).size(), 1u);
    // Growth must give more passes, not another read: both reports have exactly one.
    EXPECT_GT(reads_of(later.out)[0].passes, reads_of(early.out)[0].passes);
    EXPECT_NE(later.out.find("stopped by a key"), std::string::npos);
}

// --- a log whose lines each stand for many changes ---

std::uint64_t text_sum(const std::map<std::string, std::uint64_t> &texts)
{
    // An empty map sums to 0, which is what a timeline interval without failures needs.
    std::uint64_t sum = 0;
    for (const auto &[text, passes] : texts)
        sum += passes;
    return sum;
}

TEST(report_of_a_flickering_read, cut_short_tells_the_totals_of_its_last_line)
{
    scratch_dir dir;
    std::string log = dir / "cut.jsonl";
    // Thirty lines cut the read before its stop, so the totals must come from the last outcome
    // line itself.
    copy_lines(log_fixture("flicker.jsonl"), log, 1, 30);
    const log_event last = read_log_events(log).back();
    ASSERT_EQ(last["event"], "outcome");
    // Guards the fixture: if this line stood for a single change, the test would pass without
    // trying the case it is meant for.
    ASSERT_GT(last["changes_since_last"].get<int>(), 10) << "a line that stands for many changes";
    report_run run = report_of(log);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<reported_read> reads = reads_of(run.out);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].passes, last["passes"].get<std::uint64_t>());
    EXPECT_EQ(reads[0].failed, last["failed"].get<std::uint64_t>());
    EXPECT_EQ(reads[0].soft, last["soft"].get<std::uint64_t>());
    // The lines give the number of failed passes but not each one's text, so the texts are shared
    // out, and the shares must add up to that number exactly.
    EXPECT_EQ(text_sum(reads[0].texts), reads[0].failed) << "no stop lists the texts: the changes' texts share them out";
    EXPECT_EQ(reads[0].texts.size(), 2u) << reads[0].text;
}

// Each interval shares out its own failed passes among texts; where each
// line stands for one change, the totals give what the changes give.
class timeline_by_totals : public testing::TestWithParam<const char *> {};

// Each read's timeline twice: by the lines' totals, and by the changes alone.
struct both_timelines : read_sink {
    // totals tells whether the read's lines carried running totals; the two timelines are made
    // from the same sweep and differ only in that last argument.
    struct pair {
        bool totals;
        read_timeline by_totals, by_changes;
    };
    std::vector<pair> reads;
    void read_ended(std::size_t number, continuous_read &read) override
    {
        // Runs that share a log can end in another order than they began, so the vector grows to
        // the highest number seen, and max keeps it from shrinking when a lower one ends later.
        reads.resize(std::max(reads.size(), number));
        // Reads are numbered from 1. The timelines are taken here because this call hands over the
        // read when it is complete.
        reads[number - 1] = {read.totals, read.sweep->timeline(120, true), read.sweep->timeline(120, false)};
    }
};

// Whether each read's outcome lines each stand for one change.
std::vector<bool> one_change_a_line(const std::string &log)
{
    std::vector<bool> reads;
    std::map<std::string, std::size_t> read_of_run;
    for (const log_event &e : read_log_events(log)) {
        std::string run = e.value("run", "");
        if (e["event"] == "start") {
            read_of_run[run] = reads.size();
            // A read counts as one change a line until a line says otherwise.
            reads.push_back(true);
        } else if (e["event"] == "outcome" && e.contains("changes_since_last") && e["changes_since_last"].is_number() &&
                   e["changes_since_last"].get<std::uint64_t>() != 1) {
            // One line with a count other than 1 is enough. Lines without the field, or with null
            // in it, leave the answer as it is.
            reads[read_of_run.at(run)] = false;
        }
    }
    return reads;
}

TEST_P(timeline_by_totals, shares_out_each_interval_and_agrees_with_the_changes_where_they_tell_all)
{
    both_timelines timelines;
    reader_outcome outcome = read_log(log_fixture(GetParam()), "2", timelines, false);
    ASSERT_EQ(outcome.error.why, "");
    std::vector<bool> one_change = one_change_a_line(log_fixture(GetParam()));
    // Both lists are in the order of the start lines, so read r of one is read r of the other.
    ASSERT_EQ(timelines.reads.size(), one_change.size());
    for (std::size_t r = 0; r < timelines.reads.size(); ++r) {
        SCOPED_TRACE("read " + std::to_string(r + 1));
        // Without totals in the log both timelines would be made from the changes, and comparing
        // them would prove nothing.
        ASSERT_TRUE(timelines.reads[r].totals);
        const read_timeline &by_totals = timelines.reads[r].by_totals;
        for (const timeline_interval &i : by_totals.intervals) {
            // Failures are shared among texts within each interval, so the sums must agree there
            // and not only over the whole read.
            EXPECT_EQ(text_sum(i.counts.texts), i.counts.failed) << stamp_text(i.start, 0);
            // A pass is counted as failed or as soft, never as both, so the two together cannot be
            // more than the passes.
            EXPECT_LE(i.counts.failed + i.counts.soft, i.counts.passes) << stamp_text(i.start, 0);
        }
        EXPECT_EQ(text_sum(by_totals.totals.texts), by_totals.totals.failed);
        // When one line stands for several changes, the changes between lines are unknown and the
        // two ways may rightly differ; only the sums above hold then.
        if (!one_change[r])
            continue;
        const read_timeline &by_changes = timelines.reads[r].by_changes;
        // The indexes below pair interval with interval, so a difference in number must end the
        // test first.
        ASSERT_EQ(by_totals.intervals.size(), by_changes.intervals.size());
        for (std::size_t n = 0; n < by_totals.intervals.size(); ++n) {
            const outcome_counts &a = by_totals.intervals[n].counts, &b = by_changes.intervals[n].counts;
            // tie compares passes, failed, soft and the whole map of texts in one go.
            EXPECT_EQ(std::tie(a.passes, a.failed, a.soft, a.texts), std::tie(b.passes, b.failed, b.soft, b.texts)) << n;
        }
        EXPECT_EQ(by_totals.longest_good.passes, by_changes.longest_good.passes);
        // Where each change is in the log, the longest good stretch can be given its place in
        // time, and both ways must find the same start.
        EXPECT_TRUE(by_totals.longest_good.placed);
        EXPECT_EQ(by_totals.longest_good.from, by_changes.longest_good.from);
    }
}

// Each read in these logs must carry running totals, as the test asserts.
INSTANTIATE_TEST_SUITE_P(fixtures, timeline_by_totals, testing::Values("flicker.jsonl", "demo.jsonl"),
                         [](const auto &param_info) { return case_name(param_info.param); });

// --- the peer: a jq program with the documented fields only ---

TEST(report_and_jq, count_the_same_passes_and_failures)
{
    if (run_command("command -v jq").empty())
        GTEST_SKIP() << "jq is not installed (tools/install-deps --tests installs it)";
    // Per read: the passes of its last counting line or outcome, and the
    // failed passes from the outcome changes (pass P to the next change).
    const std::string program = R"jq(
      [inputs | fromjson? | select(type == "object")]
      | reduce .[] as $e ([];
          if $e.event == "start" then . + [{passes: 0, changes: []}]
          elif $e.event == "outcome" then .[-1].changes += [$e] | .[-1].passes = ([.[-1].passes, $e.pass] | max)
          elif $e.event == "heartbeat" or $e.event == "stop" then .[-1].passes = $e.passes
          else . end)
      | .[] | .passes as $n | .changes as $c
      | [$n, ([range(0; $c | length) | select($c[.].outcome == "failed")
               | (if . + 1 < ($c | length) then $c[. + 1].pass else $n + 1 end) - $c[.].pass] | add // 0)]
      | "\(.[0]) \(.[1])")jq";
    // The program counts a failed stretch from its pass to the pass of the next change, or to one
    // past the last pass. Failing from pass 350 in a read of 400 passes gives 401 - 350 = 51.
    scratch_dir dir;
    std::ofstream(dir / "counts.jq") << program;
    // Every line goes to the read last started, so the logs named here must hold their reads one
    // after another, not interleaved. The one cut in mid line fits, because fromjson? drops what
    // does not parse.
    for (const char *fixture : {"night.jsonl", "several_reads.jsonl", "soft_only.jsonl", "sectors.jsonl", "cut_mid_line.jsonl"}) {
        SCOPED_TRACE(fixture);
        // With -R each line comes in as text and with -n the program fetches them itself through
        // inputs; -r prints the results without quotes.
        std::string by_jq = run_command("jq -nrR -f " + dir / "counts.jq" + " " + log_fixture(fixture));
        std::string by_report;
        // One "passes failed" line a read, with a newline only between lines, to have the same
        // form as the jq output.
        for (const reported_read &r : reads_of(report_of(log_fixture(fixture)).out))
            by_report += (by_report.empty() ? "" : "\n") + std::to_string(r.passes) + " " + std::to_string(r.failed);
        // Had jq failed and the report shown no read, two empty strings would agree.
        ASSERT_FALSE(by_jq.empty());
        EXPECT_EQ(by_report, by_jq);
    }
}

// --- bad input: one line naming the file, exit 2, nothing written ---

struct bad_input {
    const char *name;
    std::string log;
    // A part of the message is enough; the test itself checks what stands before it and that it is
    // one line.
    std::string says; // in the one line on stderr, after "cf: LOG: "
};

class bad_log : public testing::TestWithParam<bad_input> {};

TEST_P(bad_log, is_refused_in_one_line_and_nothing_is_written)
{
    const bad_input &c = GetParam();
    scratch_dir dir;
    std::string svg = dir / "picture.svg";
    // A picture is asked for as well, since the refusal must come before anything is written.
    report_run run = report_of(c.log, &svg);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("cf: " + c.log + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // The log is elsewhere, so the directory must be empty afterwards, a temporary file left
    // behind included.
    EXPECT_EQ(dir.names(), std::vector<std::string>{}) << "no picture, no temporary file";
}

// The refusals range from files that are no log to a newer format, and to paths that are no
// regular file or do not exist.
INSTANTIATE_TEST_SUITE_P(
    inputs, bad_log,
    testing::Values(bad_input{"text_file", log_fixture("not_a_log.txt"), "not a cf log: line 1 is not JSON"},
                    bad_input{"json_of_something_else", log_fixture("not_cf.jsonl"), "not a cf log: line 1: no cf event"},
                    bad_input{"empty_file", log_fixture("empty.jsonl"), "empty, not a cf log"},
                    bad_input{"not_json_in_the_middle", log_fixture("not_json_mid.jsonl"), "line 6 is not JSON"},
                    bad_input{"newer_cf", log_fixture("newer_version.jsonl"), "line 1: log format 99.0, newer than this cf reads (3)"},
                    bad_input{"directory", CF_LOG_FIXTURES, "a directory, not a cf log"},
                    bad_input{"device", "/dev/null", "a device or a pipe, not a cf log"},
                    bad_input{"missing", log_fixture("no_such_log.jsonl"), "No such file or directory"}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// Logs of nonsense that crashed the report, made it allocate what a field
// claimed, or were shown as fact.
INSTANTIATE_TEST_SUITE_P(
    nonsense, bad_log,
    testing::Values(bad_input{"sector_size_of_0", log_fixture("no_sector_size.jsonl"),
                              "not a cf log: line 1: the geometry's \"sector_bytes\" is 0, not from 128 to 16384"},
                    bad_input{"four_billion_sectors_a_track", log_fixture("huge_track.jsonl"),
                              "not a cf log: line 1: the geometry's \"sectors\" is 4000000000, not from 1 to 255"},
                    bad_input{"a_run_of_65536_sectors", log_fixture("run_of_65536.jsonl"),
                              "not a cf log: line 1: sectors 0 to 65535 are no run cf reads"},
                    bad_input{"a_count_against_its_run", log_fixture("count_against_its_run.jsonl"),
                              "not a cf log: line 1: a run of 4294967295 sectors cannot be sectors 95 to 95"},
                    bad_input{"a_first_sector_beyond_any_disk", log_fixture("first_beyond_a_disk.jsonl"),
                              "not a cf log: line 1: sectors 4294967295 to 4294967295 are no run cf reads"},
                    bad_input{"a_negative_count", log_fixture("negative_count.jsonl"),
                              "line 2: a sector's \"codes\" are not counts by code"}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// --- logs written here: odd but whole, and lines no cf writes ---

struct written_log {
    const char *name;
    // Written to the log as given, one newline after each.
    std::vector<std::string> lines;
    int status;
    // With status 0 a part of the report; otherwise the whole message after the log's name,
    // compared exactly.
    std::string says; // on stdout when the status is 0, else on stderr
};

// One sector, 5, in a log of the plainest kind: no run, no version and no geometry. A case that
// counts sector 4 or 6 is therefore outside the run, and any line with a run does not belong to
// this read.
const std::string start_line = R"({"event":"start","time":"2026-12-22T10:00:00.000+01:00","drive":"A","path":"x.img","first_sector":5,"last_sector":5,"sectors":1,"geometry":null,"place":null})";

// rest is the tail of the JSON object and brings its own leading comma, or is empty. The date and
// the zone are fixed, so a case gives only the time of day, and may go backwards to act out a
// clock set back.
std::string line_at(const char *event, const char *time, const std::string &rest)
{
    return std::string(R"({"event":")") + event + R"(","time":"2026-12-22T)" + time + R"(+01:00")" + rest + "}";
}

class log_written : public testing::TestWithParam<written_log> {};

TEST_P(log_written, is_read_or_refused_by_its_line)
{
    const written_log &c = GetParam();
    scratch_dir dir;
    std::string log = dir / "written.jsonl";
    std::ofstream out(log);
    for (const std::string &line : c.lines)
        out << line << '\n';
    // Closed before the report opens the log, or the last lines might still be in the stream's
    // buffer.
    out.close();
    std::string svg = dir / "picture.svg";
    report_run run = report_of(log, &svg);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        // No escape byte may reach the terminal, whatever the texts of the log hold.
        EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(run.err, "");
        std::vector<reported_read> reads = reads_of(run.out);
        ASSERT_EQ(reads.size(), 1u);
        std::uint64_t passes = 0;
        for (const auto &row : reads[0].rows)
            passes += row.passes;
        // However odd the times, the rows must still share out every pass, also for the read whose
        // clock goes back and the one with no pass at all.
        EXPECT_EQ(passes, reads[0].passes);
    } else {
        EXPECT_EQ(run.err, "cf: " + log + ": " + c.says + "\n");
        EXPECT_FALSE(fs::exists(svg));
    }
}

// In a delta, [5,5,4,2] is sector 5 with 5 passes more, 4 failed and 2 soft, and 4 + 2 is more
// than 5. With the clock set back, passes 350 to 400 failed: 51 of 400, printed as 12.8%. Control
// characters come out as one question mark a byte, so the two bytes of U+009B become two. An event
// of an unknown kind is passed over, while an unknown outcome is refused.
INSTANTIATE_TEST_SUITE_P(
    logs, log_written,
    testing::Values(
        written_log{"a_delta_of_a_sector_outside_the_run",
                    {start_line, line_at("delta", "10:00:10.000", R"(,"t":1797843610,"since":1797843600,"passes":5,"changed":[[6,5,0,0]])")},
                    2, "line 2: sector 6 is not in the run"},
        written_log{"a_delta_of_more_failures_than_passes",
                    {start_line, line_at("delta", "10:00:10.000", R"(,"t":1797843610,"since":1797843600,"passes":5,"changed":[[5,5,4,2]])")},
                    2, "line 2: sector 5 grew by more failed and soft passes than passes"},
        written_log{"a_delta_with_no_since",
                    {start_line, line_at("delta", "10:00:10.000", R"(,"passes":5,"changed":[])")}, 2,
                    "line 2: \"since\" is no time"},
        written_log{"a_judged_run_past_its_passes",
                    {start_line, line_at("stop", "10:00:10.000", R"(,"by":"key","passes":5,"sectors":[],"judged":[[5,5,6]])")}, 2,
                    "line 2: judged sectors 5 to 5 on 6 passes, of 5"},
        written_log{"a_judged_run_outside_the_run",
                    {start_line, line_at("stop", "10:00:10.000", R"(,"by":"key","passes":5,"sectors":[],"judged":[[4,5,5]])")}, 2,
                    "line 2: judged sectors 4 to 5 are not in the run"},
        written_log{"stopped_before_its_first_pass",
                    {start_line, line_at("stop", "10:00:00.100", R"(,"by":"key","passes":0,"failed":0)")}, 0,
                    "0 passes: 0 failed (0.0%), soft not known"},
        written_log{"clock_set_back_in_the_read",
                    {start_line, line_at("outcome", "10:00:00.200", R"(,"pass":1,"outcome":"good","tries":1)"),
                     line_at("heartbeat", "09:59:00.000", R"(,"passes":300)"),
                     line_at("outcome", "09:59:10.000", R"(,"pass":350,"outcome":"failed","text":"Data error","code":4)"),
                     line_at("stop", "09:59:20.000", R"(,"by":"key","passes":400)")},
                    0, "400 passes: 51 failed (12.8%), soft 0 (0.0%)"},
        written_log{"an_event_of_a_later_cf",
                    {start_line, line_at("note", "10:00:00.100", R"(,"text":"the disk was changed")"),
                     line_at("stop", "10:00:01.000", R"(,"by":"exit","passes":5)")},
                    0, "5 passes: 0 failed (0.0%), soft not known"},
        written_log{"terminal_controls_in_its_texts",
                    {R"({"event":"start","time":"2026-12-22T10:00:00.000+01:00","drive":"A","path":"x\u001b]0;title\u0007\u009b2J","first_sector":5})",
                     line_at("outcome", "10:00:02.000", R"(,"pass":1,"outcome":"failed","text":"\u001b[2JData error")"),
                     line_at("stop", "10:00:03.000", R"(,"by":"key","passes":1)")},
                    0, "A: sector 5, x?]0;title???2J\n"},
        written_log{"a_run_of_no_sectors",
                    {R"({"event":"start","time":"2026-12-22T10:00:00.000+01:00","drive":"B","first_sector":5,"sectors":0})",
                     line_at("stop", "10:00:01.000", R"(,"by":"key","passes":3,"failed":0)")},
                    0, "B: no sectors, from sector 5\n"},
        written_log{"a_sector_failing_with_more_codes_than_it_keeps",
                    {start_line, line_at("stop", "10:00:01.000",
                                         R"(,"by":"key","passes":3,"failed":3,"sectors":[{"sector":5,"passes":3,"failed":3,"codes":{"4":1,"other":2}}])")},
                    0, "sector 5: 3 of 3 failed (100.0%), soft 0; Data error 1; other codes 2\n"},
        written_log{"a_run_backwards",
                    {R"({"event":"start","time":"2026-12-22T10:00:00.000+01:00","drive":"A","first_sector":5,"last_sector":4})"}, 2,
                    "not a cf log: line 1: sectors 5 to 4 are no run cf reads"},
        written_log{"a_pass_going_back",
                    {start_line, line_at("outcome", "10:00:02.000", R"(,"pass":10,"outcome":"good")"),
                     line_at("outcome", "10:00:03.000", R"(,"pass":5,"outcome":"failed","code":4)")},
                    2, "line 3: pass 5 comes after pass 10"},
        written_log{"totals_going_back",
                    {start_line, line_at("outcome", "10:00:01.000", R"(,"pass":10,"outcome":"failed","code":4,"passes":10,"failed":6,"soft":0)"),
                     line_at("outcome", "10:00:02.000", R"(,"pass":20,"outcome":"good","passes":20,"failed":4,"soft":0)")},
                    2, "line 3: its totals do not follow from those of the lines before (fewer failed or soft passes, or more than the passes since)"},
        written_log{"a_time_of_no_clock", {start_line, line_at("outcome", "10:00:02.000", R"(,"t":1e300,"pass":1,"outcome":"good")")},
                    2, "line 2: \"t\" is no time"},
        written_log{"a_line_after_the_stop",
                    {start_line, line_at("stop", "10:00:01.000", R"(,"by":"key","passes":5)"),
                     line_at("outcome", "10:00:02.000", R"(,"pass":6,"outcome":"good")")},
                    2, "line 3: an outcome line after the read's stop line"},
        written_log{"an_outcome_of_no_kind",
                    {start_line, line_at("outcome", "10:00:02.000", R"(,"pass":1,"outcome":"lost")")}, 2,
                    "line 2: the outcome is neither good, soft nor failed"}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// --- several runs of cf on one log ---

// A line of run `run`: its event, its time of day and the rest of its fields.
std::string of_run(const char *run, const char *event, const char *time, const std::string &rest)
{
    // Puts the run in front of the other fields; rest again begins with its own comma.
    return line_at(event, time, std::string(R"(,"run":")") + run + "\"" + rest);
}

// The two runs get different first sectors so that a test can tell from the heading which read is
// which.
std::string start_of_run(const char *run, const char *time, int first_sector)
{
    return of_run(run, "start", time, R"(,"version":2,"drive":"B","path":"x.img","first_sector":)" + std::to_string(first_sector));
}

// Two runs started a second apart on one log, their lines interleaved.
const std::vector<std::string> interleaved = {
    start_of_run("41@1798000000.000", "10:00:00.000", 100),
    of_run("41@1798000000.000", "outcome", "10:00:00.100", R"(,"pass":1,"outcome":"failed","code":4,"passes":1,"failed":1,"soft":null)"),
    start_of_run("42@1798000001.000", "10:00:01.000", 200),
    of_run("42@1798000001.000", "outcome", "10:00:01.100", R"(,"pass":1,"outcome":"good","passes":1,"failed":0,"soft":null)"),
    of_run("41@1798000000.000", "outcome", "10:00:01.200", R"(,"pass":12,"outcome":"good","passes":12,"failed":11,"soft":null)"),
    of_run("42@1798000001.000", "stop", "10:00:02.000", R"(,"by":"passes","passes":9,"failed":0,"soft":null,"failures":[])"),
    of_run("41@1798000000.000", "stop", "10:00:03.000",
           R"(,"by":"key","passes":30,"failed":11,"soft":null,"failures":[{"text":"Data error","code":4,"passes":11}])"),
};

report_run report_of_lines(const scratch_dir &dir, const std::vector<std::string> &lines)
{
    // The name is the same on each call and opening the stream empties the file, so one directory
    // serves several logs in turn.
    std::string log = dir / "shared.jsonl";
    std::ofstream out(log);
    for (const std::string &line : lines)
        out << line << '\n';
    out.close();
    return report_of(log);
}

TEST(several_runs_on_one_log, are_told_apart_by_their_run)
{
    scratch_dir dir;
    report_run run = report_of_lines(dir, interleaved);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<reported_read> reads = reads_of(run.out);
    // Seven lines of two runs must become two reads, in the order of their start lines.
    ASSERT_EQ(reads.size(), 2u) << run.out;
    EXPECT_NE(reads[0].text.find("Read 1 (line 1): B: sector 100, x.img\n"), std::string::npos) << reads[0].text;
    // Run 41 failed on pass 1 and was good from pass 12, which makes 11 failed passes. Its stop
    // comes after that of run 42, so taking each line for the latest read would give these numbers
    // to the wrong one.
    EXPECT_EQ(reads[0].passes, 30u);
    EXPECT_EQ(reads[0].failed, 11u);
    EXPECT_NE(reads[1].text.find("Read 2 (line 3): B: sector 200, x.img\n"), std::string::npos) << reads[1].text;
    EXPECT_EQ(reads[1].passes, 9u);
    EXPECT_EQ(reads[1].failed, 0u);
    // This run's stop says "by":"passes", an end the report words differently from a key.
    EXPECT_NE(reads[1].text.find("stopped after its passes"), std::string::npos);
}

TEST(several_runs_on_one_log, a_start_line_begins_a_read_even_of_a_run_seen_before)
{
    // Two whole logs one after another, as cat joins them; and a log of an
    // earlier cf, whose lines tell no run, after them.
    std::vector<std::string> lines = interleaved;
    // The same two run names appear a second time, and their start lines must open new reads, not
    // add to the old ones.
    lines.insert(lines.end(), interleaved.begin(), interleaved.end());
    // These two lines name no run, and they form a read of their own after runs that do.
    lines.push_back(start_line);
    lines.push_back(line_at("stop", "10:00:09.000", R"(,"by":"key","passes":5)"));
    scratch_dir dir;
    report_run run = report_of_lines(dir, lines);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<reported_read> reads = reads_of(run.out);
    // Two reads from each copy and one from the log without runs.
    ASSERT_EQ(reads.size(), 5u) << run.out;
    // Pairs (0, 1) and (2, 3) are the two copies; each must have its own 30 and 9 passes, not sums
    // of both.
    for (std::size_t i : {0u, 2u})
        EXPECT_EQ(std::make_pair(reads[i].passes, reads[i + 1].passes), std::make_pair(std::uint64_t{30}, std::uint64_t{9}));
    EXPECT_EQ(reads[4].passes, 5u);
}

TEST(several_runs_on_one_log, refuses_a_line_of_a_run_that_never_started)
{
    scratch_dir dir;
    // The only start line is that of run 41, so the outcome of run 43 has no read to go to.
    std::vector<std::string> lines = {interleaved[0],
                                      of_run("43@1798000002.000", "outcome", "10:00:02.000", R"(,"pass":1,"outcome":"good")")};
    report_run run = report_of_lines(dir, lines);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "cf: " + dir / "shared.jsonl" + ": line 2: an outcome line of a run with no start line before it\n");
    // Nor is a line without a run that of a run with one.
    lines[1] = line_at("stop", "10:00:02.000", R"(,"by":"key","passes":5)");
    // A missing run is not matched with the only read open, though no other could be meant.
    run = report_of_lines(dir, lines);
    EXPECT_EQ(run.err, "cf: " + dir / "shared.jsonl" + ": line 2: a stop line of a run with no start line before it\n");
    lines[1] = line_at("stop", "10:00:02.000", R"(,"run":41,"by":"key","passes":5)");
    run = report_of_lines(dir, lines);
    // A run is a string in cf's lines, so the number 41 is refused as a value before any read is
    // looked for.
    EXPECT_EQ(run.err, "cf: " + dir / "shared.jsonl" + ": line 2: \"run\" is no run of cf\n");
}

// --- what the report believes: each number within what cf writes ---

std::string start_with(const std::string &run_and_geometry)
{
    // The fields given follow "path". A case may state "path" again, and the report then shows the
    // later one.
    return R"({"event":"start","time":"2026-12-22T10:00:00.000+01:00","drive":"A","path":"x.img",)" + run_and_geometry + "}";
}

std::string geometry_of(const char *cylinders, const char *heads, const char *sectors, const char *bytes)
{
    // The numbers arrive as text and go into the JSON as they are, so a case can state any size
    // without a conversion on the way.
    return start_with(std::string(R"("first_sector":5,"geometry":{"cylinders":)") + cylinders + R"(,"heads":)" + heads +
                      R"(,"sectors":)" + sectors + R"(,"sector_bytes":)" + bytes + "}");
}

// Ends the read with 3 passes, so that a case whose first line is accepted has something to
// report.
const std::string stopped = line_at("stop", "10:00:01.000", R"(,"by":"key","passes":3)");

// A line with a field of an unknown event nested `depth` deep.
std::string nested(std::size_t depth)
{
    // The line's own object is the first level and the arrays are the other depth - 1, so
    // nested(16) is just allowed and nested(17) one too deep.
    return line_at("note", "10:00:00.500", R"(,"more":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']'));
}

// A heartbeat line padded with blanks to `bytes` bytes, its newline not counted.
std::string heartbeat_of_length(std::size_t bytes)
{
    std::string line = line_at("heartbeat", "10:00:00.500", R"(,"passes":2)");
    // The blanks go in before the closing brace, where JSON ignores them. bytes must be at least
    // the length of the bare line, since the difference is unsigned.
    line.insert(line.size() - 1, bytes - line.size(), ' ');
    return line;
}

// cf's version nested 80,000 deep, and deep but short enough to parse.
std::string version_nested(std::size_t depth)
{
    // Here depth counts the brackets alone. 30,000 pairs are 60,000 bytes, short enough for the
    // nesting to be the reason; 80,000 pairs exceed 65,536 bytes, and the length is refused first.
    return R"({"event":"start","time":"2026-12-22T10:00:00.000+01:00","version":)" + std::string(depth, '[') + "2" +
           std::string(depth, ']') + R"(,"drive":"A","first_sector":5})";
}

// Most cases come in pairs on either side of a limit: 100 and 101 sectors, sector 65535 and 65536,
// a count of 2 to the 63rd less one and of 2 to the 63rd, a line of 65535 bytes and one of 65536.
// Passes count from 1, so an outcome of pass 0 is refused. Brackets inside a string, even after an
// escaped quote, do not count as nesting. U+202E takes three bytes in UTF-8 and shows as three
// question marks.
INSTANTIATE_TEST_SUITE_P(
    bounds, log_written,
    testing::Values(
        written_log{"the_largest_run", {start_with(R"("first_sector":0,"last_sector":99,"sectors":100)"), stopped}, 0,
                    "A: sectors 0-99, x.img\n"},
        written_log{"a_run_of_101_sectors", {start_with(R"("first_sector":0,"last_sector":100,"sectors":101)"), stopped}, 2,
                    "not a cf log: line 1: sectors 0 to 100 are no run cf reads"},
        written_log{"the_last_sector_of_the_largest_disk", {start_with(R"("first_sector":65535,"last_sector":65535)"), stopped},
                    0, "A: sector 65535, x.img\n"},
        written_log{"a_sector_past_the_largest_disk", {start_with(R"("first_sector":65536)"), stopped}, 2,
                    "not a cf log: line 1: sectors 65536 to 65536 are no run cf reads"},
        written_log{"a_count_short_of_its_run", {start_with(R"("first_sector":5,"last_sector":9,"sectors":4)"), stopped}, 2,
                    "not a cf log: line 1: a run of 4 sectors cannot be sectors 5 to 9"},
        written_log{"no_sectors_yet_two_ends", {start_with(R"("first_sector":5,"last_sector":6,"sectors":0)"), stopped}, 2,
                    "not a cf log: line 1: a run of 0 sectors cannot be sectors 5 to 6"},
        written_log{"a_negative_count_of_sectors", {start_with(R"("first_sector":5,"sectors":-1)"), stopped}, 2,
                    "not a cf log: line 1: no count \"sectors\""},
        written_log{"the_largest_geometry", {geometry_of("65535", "255", "255", "16384"), stopped}, 0,
                    "A: sector 5, x.img\n"},
        written_log{"the_smallest_geometry", {geometry_of("1", "1", "1", "128"), stopped}, 0, "A: sector 5, x.img\n"},
        written_log{"no_cylinders", {geometry_of("0", "2", "18", "512"), stopped}, 2,
                    "not a cf log: line 1: the geometry's \"cylinders\" is 0, not from 1 to 65535"},
        written_log{"too_many_heads", {geometry_of("80", "256", "18", "512"), stopped}, 2,
                    "not a cf log: line 1: the geometry's \"heads\" is 256, not from 1 to 255"},
        written_log{"sectors_too_small", {geometry_of("80", "2", "18", "127"), stopped}, 2,
                    "not a cf log: line 1: the geometry's \"sector_bytes\" is 127, not from 128 to 16384"},
        written_log{"sectors_too_large", {geometry_of("80", "2", "18", "32768"), stopped}, 2,
                    "not a cf log: line 1: the geometry's \"sector_bytes\" is 32768, not from 128 to 16384"},
        written_log{"the_largest_count",
                    {start_line, line_at("stop", "10:00:01.000", R"(,"by":"key","passes":9223372036854775807,"failed":0)")}, 0,
                    "9223372036854775807 passes: 0 failed (0.0%)"},
        written_log{"a_count_of_2_to_the_63",
                    {start_line, line_at("stop", "10:00:01.000", R"(,"by":"key","passes":9223372036854775808)")}, 2,
                    "line 2: no count \"passes\""},
        written_log{"a_negative_count_of_passes", {start_line, line_at("stop", "10:00:01.000", R"(,"by":"key","passes":-3)")},
                    2, "line 2: no count \"passes\""},
        written_log{"a_code_of_no_byte",
                    {start_line, line_at("outcome", "10:00:00.200", R"(,"pass":1,"outcome":"failed","code":260)")}, 2,
                    "line 2: a failure code is no DOS code (0 to 255)"},
        written_log{"counts_of_a_sector_outside_the_run",
                    {start_line, line_at("stop", "10:00:01.000",
                                         R"(,"by":"key","passes":3,"failed":0,"sectors":[{"sector":6,"passes":3,"failed":0}])")},
                    2, "line 2: sector 6 is not in the run"},
        written_log{"nested_as_deep_as_it_may", {start_line, nested(16), stopped}, 0, "3 passes: 0 failed (0.0%)"},
        written_log{"nested_deeper", {start_line, nested(17), stopped}, 2,
                    "line 2: nested deeper than any line cf writes (16 levels)"},
        written_log{"a_version_nested_30000_deep", {version_nested(30000), stopped}, 2,
                    "not a cf log: line 1: nested deeper than any line cf writes (16 levels)"},
        written_log{"a_version_nested_80000_deep", {version_nested(80000), stopped}, 2,
                    "not a cf log: line 1: longer than any line cf writes (65536 bytes)"},
        written_log{"an_outcome_of_pass_0",
                    {start_line, line_at("outcome", "10:00:00.200", R"(,"pass":0,"outcome":"failed","text":"Data error")"), stopped},
                    2, "line 2: an outcome of pass 0, before any pass"},
        written_log{"a_line_one_short_of_the_longest", {start_line, heartbeat_of_length(65535), stopped}, 0, "3 passes"},
        written_log{"a_line_as_long_as_the_longest", {start_line, heartbeat_of_length(65536), stopped}, 2,
                    "line 2: longer than any line cf writes (65536 bytes)"},
        written_log{"a_long_line_after_the_stop", {start_line, stopped, heartbeat_of_length(200000)}, 2,
                    "line 3: longer than any line cf writes (65536 bytes)"},
        written_log{"brackets_in_a_string_are_no_nesting",
                    {start_line, line_at("outcome", "10:00:00.200", R"(,"pass":1,"outcome":"failed","text":"[[[[[[[[[[[[[[[[[[\"{{{{{{{{{{{{{{{{{{")"),
                     stopped},
                    0, "  [[[[[[[[[[[[[[[[[[\"{{{{{{{{{{{{{{{{{{ 3\n"},
        written_log{"a_right_to_left_override_in_its_path",
                    {start_with(R"("first_sector":5,"path":"x\u202Egpj.exe")"), stopped}, 0, "A: sector 5, x???gpj.exe\n"}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

TEST(report_of_a_file_name_with_controls, shows_it_escaped_in_the_report_and_its_messages)
{
    scratch_dir dir;
    // In a file name each control byte is shown as \x and two hex digits, not as a question mark,
    // so the user can still tell which file is meant.
    std::string log = dir / "night\x1b]0;owned\x07\x1b[2J.jsonl", shown = dir / "night\\x1b]0;owned\\x07\\x1b[2J.jsonl";
    fs::copy_file(log_fixture("soft_only.jsonl"), log);
    report_run run = report_of(log);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind(shown + ": 1 continuous read\n", 0), 0u) << run.out.substr(0, 200);
    std::string missing = dir / "gone\x1b[2J.jsonl";
    // A file that cannot be opened has its name escaped in the message too.
    EXPECT_EQ(report_of(missing).err, "cf: " + dir / "gone\\x1b[2J.jsonl" + ": No such file or directory\n");
    // The literal is split because d is a hex digit: \x07dir in one piece would read the d as part
    // of the escape.
    std::string svg = dir / "no\x1b]2;x\x07" "dir/picture.svg";
    EXPECT_EQ(report_of(log, &svg).err, "cf: --svg " + dir / "no\\x1b]2;x\\x07dir/picture.svg" + ": No such file or directory\n");
}

// --- where the picture goes ---

struct svg_target_case {
    const char *name;
    // A function and not a string, as the scratch directory does not exist yet when the cases are
    // made; lambdas that capture nothing convert to it.
    std::string (*target)(const scratch_dir &dir, const std::string &log);
    const char *says;
};

class unwritable_svg : public testing::TestWithParam<svg_target_case> {};

TEST_P(unwritable_svg, is_refused_and_leaves_everything_as_it_was)
{
    scratch_dir dir;
    std::string log = dir / "night.jsonl";
    fs::copy_file(log_fixture("soft_only.jsonl"), log);
    // Gives the case whose target is an existing directory something to name, and must still be
    // empty at the end.
    fs::create_directory(dir / "pictures");
    std::string svg = GetParam().target(dir, log);
    // Taken after the set-up, so that any name added later, a temporary file included, shows as a
    // difference.
    std::vector<std::string> before = dir.names();
    report_run run = report_of(log, &svg);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "") << "no report when its picture cannot be written";
    EXPECT_EQ(run.err, "cf: --svg " + svg + ": " + GetParam().says + "\n");
    EXPECT_EQ(dir.names(), before);
    EXPECT_TRUE(fs::is_empty(dir / "pictures"));
    // For the case in which the target is the log itself, this shows that the log was not
    // overwritten.
    EXPECT_EQ(read_file(log), read_file(log_fixture("soft_only.jsonl")));
    // Renaming a finished picture onto the device would have left a regular file in its place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

INSTANTIATE_TEST_SUITE_P(
    targets, unwritable_svg,
    testing::Values(
        svg_target_case{"missing_directory", [](const scratch_dir &d, const std::string &) { return d / "gone/picture.svg"; },
                        "No such file or directory"},
        svg_target_case{"a_directory", [](const scratch_dir &d, const std::string &) { return d / "pictures"; }, "a directory"},
        svg_target_case{"a_device", [](const scratch_dir &, const std::string &) { return std::string("/dev/null"); },
                        "not a regular file; cf replaces only a regular file"},
        svg_target_case{"the_log_itself", [](const scratch_dir &, const std::string &log) { return log; }, "the log itself"}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

TEST(svg_target, replaces_an_old_picture_and_writes_nothing_else)
{
    scratch_dir dir;
    std::string log = dir / "night.jsonl", svg = dir / "night.svg";
    fs::copy_file(log_fixture("night.jsonl"), log);
    std::ofstream(svg) << "an old picture";
    // The log's time of change is kept to see that reading it does not touch it.
    struct stat log_before;
    ASSERT_EQ(stat(log.c_str(), &log_before), 0);
    report_run run = report_of(log, &svg);
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the two files from before: the new picture took the old one's name and no temporary
    // file stayed.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"night.jsonl", "night.svg"}));
    EXPECT_EQ(read_file(svg).rfind("<?xml", 0), 0u);
    EXPECT_EQ(read_file(log), read_file(log_fixture("night.jsonl")));
    struct stat log_after, svg_info;
    ASSERT_EQ(stat(log.c_str(), &log_after), 0);
    // The nanoseconds are compared too, since a rewrite within the same second would leave the
    // seconds equal.
    EXPECT_EQ(log_after.st_mtim.tv_nsec, log_before.st_mtim.tv_nsec);
    EXPECT_EQ(log_after.st_mtim.tv_sec, log_before.st_mtim.tv_sec);
    ASSERT_EQ(stat(svg.c_str(), &svg_info), 0);
    // 0044 is reading by group and others. One of the two bits is enough, as the umask decides
    // which are kept.
    EXPECT_NE(svg_info.st_mode & 0044, 0u) << "readable as a file made by open(2), not mkstemp's 0600";
}

// --- what the picture holds ---

std::string picture_of(const std::string &log, const scratch_dir &dir)
{
    // The name is fixed, so each call with the same directory replaces the picture of the one
    // before.
    std::string svg = dir / "picture.svg";
    report_run run = report_of(log, &svg);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return nothing and cannot stand in a
    // function that returns a value.
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file(svg);
}

TEST(svg_picture, is_well_formed_and_self_contained_whatever_the_names_hold)
{
    // xmllint is optional: without it only the check for well-formedness falls away.
    bool have_xmllint = !run_command("command -v xmllint").empty();
    scratch_dir dir;
    // A log whose name and path hold what XML must escape.
    std::string odd = dir / "a&b<c>\"d\".jsonl";
    std::string text = read_file(log_fixture("soft_only.jsonl"));
    std::string path_field = "\"path\":\"";
    // Put right after the opening quote of the path, so the path begins with characters that XML
    // must escape.
    text.insert(text.find(path_field) + path_field.size(), "<&>'");
    std::ofstream(odd) << text;
    // And one whose name holds control bytes and a byte of no UTF-8
    // character, and whose path a character XML forbids.
    std::string controls = dir / "e\x1b]0;t\x07\x01\xff.jsonl";
    text.insert(text.find(path_field) + path_field.size(), "\\ufffe");
    std::ofstream(controls) << text;
    for (const std::string &log :
         {log_fixture("night.jsonl"), log_fixture("several_reads.jsonl"), log_fixture("sectors.jsonl"), odd, controls}) {
        SCOPED_TRACE(log);
        std::string svg = picture_of(log, dir);
        if (have_xmllint) {
            std::ofstream(dir / "check.svg") << svg;
            // xmllint is silent about a good document, so the echo is the whole output; its
            // complaints come through 2>&1 and show in the failure.
            EXPECT_EQ(run_command("xmllint --noout " + dir / "check.svg" + " 2>&1 && echo well-formed"), "well-formed");
        }
        // Each of these would make a viewer run code or fetch something from outside the document.
        for (const char *outside : {"<script", "href", "url(", "@import", "<image", "<foreignObject", "onload="})
            EXPECT_EQ(svg.find(outside), std::string::npos) << outside;
        EXPECT_NE(svg.find("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>"), std::string::npos) << "an opaque background";
    }
    // The skip comes last, so the checks that need no tool have been made by then.
    if (!have_xmllint)
        GTEST_SKIP() << "xmllint is not installed (tools/install-deps --tests installs it): well-formedness not checked";
}

TEST(svg_picture, marks_each_interval_with_an_id_and_its_start)
{
    scratch_dir dir;
    std::vector<svg_mark> marks = interval_marks(picture_of(log_fixture("night.jsonl"), dir));
    // The text has 33 rows for this night; the picture must cut it finer.
    ASSERT_GT(marks.size(), 40u);
    // A set keeps equal ids once, so its size falls short of the marks if any id is used twice.
    std::set<std::string> ids;
    std::uint64_t passes = 0, failed = 0;
    const svg_mark *worst = &marks.front();
    for (const svg_mark &m : marks) {
        ids.insert(m.at("id"));
        ASSERT_TRUE(parse_log_time(m.at("data-start"))) << m.at("data-start");
        passes += std::stoull(m.at("data-passes"));
        failed += std::stoull(m.at("data-failed"));
        // The strict comparison keeps the earliest of equally bad intervals.
        if (std::stoull(m.at("data-failed")) > std::stoull(worst->at("data-failed")))
            worst = &m;
    }
    EXPECT_EQ(ids.size(), marks.size());
    // 146,998 passes of 200 ms are 29,399.6 s, the 8 h 10 min of the night.
    EXPECT_EQ(passes, 146998u);
    EXPECT_EQ(failed, 443u);
    // The night's worst stretch, 02:00 to 02:30 on the writer's clock.
    EXPECT_EQ(worst->at("data-start").substr(0, 14), "2026-12-23T02:") << worst->at("data-start");
    // Positions 14 and 15 are the minutes. As both have two digits, comparing them as text is
    // comparing them as numbers.
    EXPECT_LT(worst->at("data-start").substr(14, 2), "30");
    // Date, time and milliseconds take 23 characters, so what is left is the zone, that of the log
    // and not of the machine running the test.
    EXPECT_EQ(worst->at("data-start").substr(23), "+01:00");
}

TEST(svg_picture, draws_the_sectors_only_where_the_log_counts_them)
{
    scratch_dir dir;
    std::string with = picture_of(log_fixture("sectors.jsonl"), dir);
    EXPECT_NE(with.find("class=\"heat-map\""), std::string::npos);
    // The run is sectors 100 to 119, good ones included.
    EXPECT_EQ(count_of(with, "class=\"disk-sector\""), 20u) << "one wedge a sector of the run";
    std::string without = picture_of(log_fixture("several_reads.jsonl"), dir);
    EXPECT_EQ(without.find("heat-map"), std::string::npos);
    EXPECT_EQ(without.find("disk-sector"), std::string::npos);
    // With a single log the ids begin with the read, without a log number before it.
    EXPECT_EQ(count_of(without, "<g id=\"read"), 3u);
}

// The disk only for a run over more than one track (the demo's third read,
// C1 H0 S5 to C1 H1 S6), its sectors never grey; rows named at a step that
// leaves 12 pixels or more between names.
TEST(svg_picture, draws_the_disk_of_a_run_over_tracks_and_names_rows_at_a_readable_step)
{
    scratch_dir dir;
    std::string svg = picture_of(log_fixture("demo.jsonl"), dir);
    // The delimiter re is needed because the pattern itself holds a closing bracket followed by a
    // quote, which would end a plain raw string.
    static const std::regex wedge(R"re(<path class="disk-sector" [^>]* fill="([^"]*)")re");
    std::size_t wedges = 0;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), wedge); m != std::sregex_iterator(); ++m, ++wedges)
        EXPECT_NE((*m)[1], "#bdbdbd") << "a grey wedge: a sector never read";
    // Counting the wedges also guards the loop above, which checks nothing when the pattern finds
    // none.
    EXPECT_EQ(wedges, 20u);
    // The three reads have 1, 10 and 20 rows; naming every second of the 20 gives 10 names, 21 in
    // all.
    EXPECT_EQ(count_of(svg, "class=\"row-label\""), 1u + 10u + 10u) << "each of 1 and of 10 rows, every second of 20";
    EXPECT_EQ(count_of(svg, "class=\"row-label\" text-anchor=\"end\" font-size=\"10\">100</text>"), 1u);
    // From 40 in steps of two, 58 is the last name and 59 goes without one.
    EXPECT_EQ(count_of(svg, "font-size=\"10\">58</text>"), 1u);
    EXPECT_EQ(count_of(svg, "font-size=\"10\">59</text>"), 0u);
}

TEST(svg_picture, gives_a_colour_to_a_text_that_only_the_stop_names)
{
    // Sector not found came and went between two outcome lines.
    scratch_dir dir;
    // Of the 25 failed passes the stop gives 20 to one text and 5 to the other, but no outcome
    // line names the second. The line of pass 50 stands for 21 changes, among which it must have
    // come.
    std::string log = dir / "between.jsonl";
    std::ofstream(log)
        << R"({"event":"start","time":"2026-12-22T10:00:00.000+01:00","version":2,"drive":"A","path":"x.img","first_sector":5})" "\n"
        << R"({"event":"outcome","time":"2026-12-22T10:00:00.100+01:00","pass":1,"outcome":"failed","text":"Data error","code":4,"changes_since_last":1,"passes":1,"failed":1,"soft":null})" "\n"
        << R"({"event":"outcome","time":"2026-12-22T10:00:05.000+01:00","pass":50,"outcome":"good","changes_since_last":21,"passes":50,"failed":25,"soft":null})" "\n"
        << R"({"event":"stop","time":"2026-12-22T10:00:06.000+01:00","by":"key","passes":60,"failed":25,"soft":null,"longest_good_run":14,)"
           R"("failures":[{"text":"Data error","code":4,"passes":20},{"text":"Sector not found","code":8,"passes":5}]})" "\n";
    std::string svg = picture_of(log, dir);
    // A text missing from the colours would leave an empty fill.
    EXPECT_EQ(svg.find("fill=\"\""), std::string::npos) << "a mark with no colour";
    EXPECT_NE(svg.find(">Sector not found 5</text>"), std::string::npos);
    std::vector<reported_read> reads = reads_of(report_of(log).out);
    ASSERT_EQ(reads.size(), 1u);
    // The stop's own division replaces whatever the lines suggest, which would be Data error for
    // all 25.
    EXPECT_EQ(reads[0].texts, (std::map<std::string, std::uint64_t>{{"Data error", 20}, {"Sector not found", 5}}));
    // The lines show good passes from 50 to 60, which are 11. The longer stretch lies somewhere
    // between two lines, so the report can give its length but no time.
    EXPECT_EQ(reads[0].longest_good, 14u) << "the stop's: longer than the 11 passes the lines show";
    EXPECT_NE(reads[0].text.find("14 passes, at a time the log does not tell"), std::string::npos) << reads[0].text;
}

// --- the pieces: time stamps, versions, the interval ---

struct stamp_case {
    const char *text;
    // Empty where the text must be refused.
    std::optional<long long> ms; // since the epoch
    // Seconds to add to UTC to get the stamp's local time, negative west of Greenwich.
    long zone_offset_s;
};

class log_stamp : public testing::TestWithParam<stamp_case> {};

TEST_P(log_stamp, reads_as_the_instant_it_names)
{
    auto at = parse_log_time(GetParam().text);
    ASSERT_EQ(at.has_value(), GetParam().ms.has_value());
    if (at) {
        // The instant counts nanoseconds, the case milliseconds.
        EXPECT_EQ(at->instant.time_since_epoch().count(), *GetParam().ms * 1000000);
        EXPECT_EQ(at->zone_offset_s, GetParam().zone_offset_s);
        // Writing the instant back in its own zone must give the first 19 characters, date and
        // time to the second; fractions and the form of the zone may differ.
        EXPECT_EQ(stamp_text(at->instant, at->zone_offset_s).substr(0, 19), std::string(GetParam().text).substr(0, 19));
    }
}

// +05:45 is 5 * 3600 + 45 * 60 = 20700 s. The fraction may be left out and Z may stand for the
// zone. Refused are month 13, a missing zone, a point with no digits after it, a blank at the end
// or in place of the T, and instants before 1970 or in 2201.
INSTANTIATE_TEST_SUITE_P(stamps, log_stamp,
                         testing::Values(stamp_case{"2026-12-22T17:35:53.796+00:00", 1797960953796, 0},
                                         stamp_case{"2026-12-22T23:58:30.000-05:00", 1798001910000, -18000},
                                         stamp_case{"2027-02-28T12:00:00+05:45", 1803795300000, 20700},
                                         stamp_case{"1999-12-31T23:59:59Z", 946684799000, 0},
                                         stamp_case{"2026-13-22T17:35:53.796+00:00", std::nullopt, 0},
                                         stamp_case{"2026-12-22T17:35:53.796", std::nullopt, 0},
                                         stamp_case{"2026-12-22T17:35:53.+00:00", std::nullopt, 0},
                                         stamp_case{"2026-12-22T17:35:53.796+00:00 ", std::nullopt, 0},
                                         stamp_case{"2026-12-22 17:35:53.796+00:00", std::nullopt, 0},
                                         stamp_case{"2201-01-01T00:00:00Z", std::nullopt, 0},
                                         stamp_case{"1969-12-31T23:59:59Z", std::nullopt, 0}),
                         [](const auto &param_info) { return case_name(param_info.param.text); });

TEST(log_versions, compare_by_their_numbers)
{
    EXPECT_EQ(compare_versions("1.2", "1.2"), 0);
    // As text 1.10 would come before 1.2; as numbers 10 is more than 2.
    EXPECT_EQ(compare_versions("1.10", "1.2"), 1);
    // A version that goes on after an equal beginning is the later one.
    EXPECT_EQ(compare_versions("1.2", "1.2.1"), -1);
    // What follows the numbers, such as -rc1, does not count.
    EXPECT_EQ(compare_versions("1.3-rc1", "1.3"), 0);
    EXPECT_EQ(compare_versions("2", "1.9.9"), 1);
}

TEST(timeline_interval, fits_a_read_of_any_length_in_about_40_lines_of_clock_steps)
{
    constexpr long long s = 1000000000LL;
    const long long start = 1797960953796LL * 1000000; // 17:35:53.796
    // From a read of no length at all to one of 100 days, with 41 s just past what 40 lines of a
    // second can hold.
    for (long long span : {0LL, 20 * s, 41 * s, 600 * s, 29400 * s, 3 * 86400 * s, 100 * 86400 * s}) {
        auto at = [](long long ns) { return wall_time(std::chrono::nanoseconds(ns)); };
        // The arguments are the start, the end, the zone in seconds and the most lines wanted.
        long long step = interval_step(at(start), at(start + span), 3600, 40).count();
        // The first line starts on the local clock: the zone is added, the time rounded down to a
        // step, the zone taken off again. In steps of 15 min, 17:35:53 UTC is 18:35:53 local, so
        // the first line is 18:30, or 17:30 UTC.
        long long first = (start + 3600 * s) / step * step - 3600 * s;
        // Rounding the start down can add a line, so the lines are counted from the rounded start
        // and not from the span alone.
        long long lines = (start + span - first) / step + 1;
        EXPECT_LE(lines, 40) << span / s << " s in steps of " << step / s << " s";
        // Short reads are let off: one of 0 s has a single line whatever the step.
        if (span >= 40 * s) {
            EXPECT_GE(lines, 20) << span / s << " s in steps of " << step / s << " s";
        }
        if (step < 86400 * s) {
            // Otherwise the lines of the second day would fall on other times of the clock than
            // those of the first.
            EXPECT_EQ(86400 * s % step, 0) << "a step the clock's day divides into";
        }
    }
}

} // namespace
