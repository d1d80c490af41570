// cf --report as it reads a log line by line: the same report and picture
// as the reader that held the whole log gave (its outputs kept beside the
// fixtures), each read handed on as it stops, and timeline columns that
// stay apart and straight whatever the counts.
#include "report_fixture.h"
#include "review/log_reader.h"
#include "support/case_name.h"
#include "support/host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace linux_layer;

namespace {

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string &path) { return std::ifstream(path).good(); }

// Every occurrence of `from` in `text` as `to`.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// The outputs in tests/fixtures/logs/reports/ were written by the reader
// that held the whole log, run in that folder on the bare names.
class same_as_before : public testing::TestWithParam<const char *> {};

TEST_P(same_as_before, in_the_report_its_messages_and_the_picture)
{
    const std::string name = GetParam(), kept = log_fixture("reports/" + name);
    scratch_dir dir;
    std::string svg = dir / "picture.svg";
    report_run run = report_of(log_fixture(name), &svg);
    auto as_before = [&](const std::string &text) { return replaced(text, log_fixture(name), name); };
    // The newest format this cf reads moves on with cf, and the message with it.
    auto any_version = [](const std::string &text) {
        return std::regex_replace(text, std::regex(R"(newer than this cf reads \([0-9.]+\))"), "newer than this cf reads (N)");
    };
    EXPECT_EQ(as_before(run.out), file_text(kept + ".out"));
    EXPECT_EQ(any_version(as_before(run.err)), any_version(exists(kept + ".err") ? file_text(kept + ".err") : ""));
    EXPECT_EQ(run.status, exists(kept + ".svg") ? 0 : 2);
    if (exists(kept + ".svg")) {
        EXPECT_EQ(as_before(file_text(svg)), file_text(kept + ".svg"));
    }
}

INSTANTIATE_TEST_SUITE_P(fixtures, same_as_before,
                         testing::Values("count_against_its_run.jsonl", "cut_mid_line.jsonl", "demo.jsonl", "empty.jsonl",
                                         "few_ms.jsonl", "first_beyond_a_disk.jsonl", "flicker.jsonl", "huge_track.jsonl",
                                         "long_reads.jsonl", "negative_count.jsonl", "never_judged.jsonl", "newer_version.jsonl", "night.jsonl",
                                         "no_sector_size.jsonl", "not_a_log.txt", "not_cf.jsonl", "not_json_mid.jsonl",
                                         "run_of_65536.jsonl", "sectors.jsonl", "several_reads.jsonl", "soft_by_sector.jsonl", "soft_only.jsonl",
                                         "three_runs_cut.jsonl", "three_runs_many_texts.jsonl", "two_minutes.jsonl", "two_runs.jsonl",
                                         "weeks_and_hours.jsonl"),
                         [](const auto &param_info) { return case_name(param_info.param); });

// The reads in the order they end, each with its sweep still there.
struct ended_reads : read_sink {
    std::vector<std::size_t> numbers;
    std::vector<std::uint64_t> passes;
    void read_ended(std::size_t number, continuous_read &read) override
    {
        EXPECT_TRUE(read.sweep && read.sectors);
        numbers.push_back(number);
        passes.push_back(read.sweep->timeline(40, read.totals).totals.passes);
    }
};

TEST(streamed_log, hands_on_each_read_at_its_stop_line_and_the_rest_at_the_end)
{
    // Three runs on one log: the second stops first, the first never does.
    const std::string log = R"({"event":"start","time":"2027-01-01T10:00:00.000+00:00","run":"a","drive":"A","first_sector":1}
{"event":"start","time":"2027-01-01T10:00:00.100+00:00","run":"b","drive":"B","first_sector":2}
{"event":"start","time":"2027-01-01T10:00:00.200+00:00","run":"c","drive":"B","first_sector":3}
{"event":"stop","time":"2027-01-01T10:00:01.000+00:00","run":"b","by":"key","passes":7}
{"event":"heartbeat","time":"2027-01-01T10:00:02.000+00:00","run":"a","passes":9}
{"event":"stop","time":"2027-01-01T10:00:03.000+00:00","run":"c","by":"key","passes":4}
{"event":"heartbeat","time":"2027-01-01T10:00:04.000+00:00","run":"a","passes":12}
)";
    ended_reads reads;
    reader_outcome outcome = read_log_from_text(log, "shared.jsonl", "2", reads, false);
    EXPECT_EQ(outcome.error.why, "");
    EXPECT_EQ(outcome.reads, 3u);
    EXPECT_EQ(reads.numbers, (std::vector<std::size_t>{2, 3, 1}));
    EXPECT_EQ(reads.passes, (std::vector<std::uint64_t>{7, 4, 12}));
}

TEST(streamed_log, refuses_a_line_of_a_read_already_handed_on)
{
    const std::string log = R"({"event":"start","time":"2027-01-01T10:00:00.000+00:00","drive":"A","first_sector":1}
{"event":"stop","time":"2027-01-01T10:00:01.000+00:00","by":"key","passes":7}
{"event":"heartbeat","time":"2027-01-01T10:00:02.000+00:00","passes":9}
)";
    ended_reads reads;
    reader_outcome outcome = read_log_from_text(log, "late.jsonl", "2", reads, false);
    EXPECT_EQ(outcome.error.why, "late.jsonl: line 3: a heartbeat line after the read's stop line");
}

// --- the timeline's columns ---

struct column_case {
    const char *name;
    std::uint64_t passes, failed, soft; // of the read's second second
};

class timeline_columns : public testing::TestWithParam<column_case> {};

// Each row's counts end where the header's names end: apart and straight.
TEST_P(timeline_columns, keep_every_count_apart_and_under_its_name)
{
    const column_case &c = GetParam();
    scratch_dir dir;
    std::string log = dir / "big.jsonl";
    std::ofstream(log)
        << R"({"event":"start","time":"2027-01-01T10:00:00.000+00:00","version":2,"drive":"A","first_sector":1}
{"event":"outcome","time":"2027-01-01T10:00:00.500+00:00","pass":1,"outcome":"soft","tries":2,"failed":0,"soft":1}
{"event":"heartbeat","time":"2027-01-01T10:00:01.000+00:00","passes":1}
{"event":"stop","time":"2027-01-01T10:00:01.999+00:00","by":"key","passes":)"
        << c.passes + 1 << R"(,"failed":)" << c.failed << R"(,"soft":)" << c.soft + 1 << "}\n";
    report_run run = report_of(log);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line) && line.find("passes  ") == std::string::npos) {
    }
    const std::string header = line;
    ASSERT_NE(header.find("soft"), std::string::npos) << run.out;
    std::vector<std::string> rows;
    for (std::getline(lines, line); line.rfind("    1", 0) == 0; std::getline(lines, line))
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 2u) << run.out;
    const std::string wanted[] = {std::to_string(c.passes), std::to_string(c.failed), std::to_string(c.soft)};
    const char *names[] = {"passes", "failed", "soft"};
    std::istringstream fields(rows[1]);
    std::string label, count;
    fields >> label;
    std::size_t from = label.size() + 4;
    for (int n = 0; n < 3; ++n) {
        fields >> count;
        EXPECT_EQ(count, wanted[n]) << rows[1];
        std::size_t end = rows[1].find(count, from) + count.size();
        EXPECT_GT(rows[1].find(count, from), from) << "no blank before " << names[n] << ": " << rows[1];
        EXPECT_EQ(end, header.find(names[n]) + std::string(names[n]).size()) << names[n] << "\n" << header << "\n" << rows[1];
        from = end;
        // The first second's count ends at the same column.
        EXPECT_NE(std::string("0123456789").find(rows[0][end - 1]), std::string::npos) << rows[0];
        EXPECT_EQ(rows[0].size() > end ? rows[0][end] : ' ', ' ') << rows[0];
    }
}

INSTANTIATE_TEST_SUITE_P(
    counts, timeline_columns,
    testing::Values(column_case{"seven_digits", 9999999, 2500000, 1000000},
                    column_case{"eight_digits", 10000000, 5000000, 2500000},
                    column_case{"eight_and_one_digits", 10000000, 0, 0},
                    column_case{"twelve_digits", 999999999999, 333333333333, 1},
                    column_case{"nineteen_digits", 9223372036854775806, 4611686018427387903, 2305843009213693951}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// A week of deltas costs the heat map no more columns than a few hours:
// past the most, neighbours join in pairs, every column as long as the
// others but the last, which is filling up.
TEST(sector_deltas_of_a_long_read, join_into_columns_alike)
{
    using namespace std::chrono_literals;
    wall_time start(std::chrono::seconds(1798884000));
    sector_sweep sweep(10, 11, start, true);
    std::size_t deltas = 3 * most_delta_columns + 7;
    for (std::size_t n = 0; n < deltas; ++n) {
        sector_counts failing;
        failing.sector = 11;
        failing.passes = 5;
        failing.failed = 5;
        sweep.add_delta(start + n * 10s, start + (n + 1) * 10s, {failing});
    }
    sweep.add(sector_snapshot{start + deltas * 10s, {}, deltas * 5, std::vector<sector_snapshot::judged_run>{{10, 11, deltas * 5}}});
    sector_figures figures = sweep.figures();
    ASSERT_TRUE(figures.columns_of_deltas);
    ASSERT_GE(figures.columns.size(), most_delta_columns / 2);
    ASSERT_LE(figures.columns.size(), most_delta_columns);
    std::uint64_t failed = 0;
    for (std::size_t n = 0; n < figures.columns.size(); ++n) {
        const sector_column &c = figures.columns[n];
        if (n + 1 < figures.columns.size()) {
            EXPECT_EQ(c.to - c.from, 40s) << "column " << n;
        }
        EXPECT_EQ(c.sectors[0].passes, 0u) << "sector 10 was judged in no delta";
        failed += c.sectors[1].failed;
    }
    EXPECT_EQ(failed, deltas * 5);
    EXPECT_EQ(figures.columns.front().from, start);
    EXPECT_EQ(figures.columns.back().to, start + deltas * 10s);
}
