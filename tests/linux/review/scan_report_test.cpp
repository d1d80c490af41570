// cf --report of a log holding whole-disk scans: the scan's counts and
// failing runs as its stop line tells them, worst first; a scan beside a
// read; a scan cut short; and every malformed scan line refused in one line
// naming the file and the line.
#include "report_fixture.h"
#include "support/case_name.h"
#include "support/host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

// Lines come without their newline. A newline at the very end adds no empty last line, and a last
// line that lacks one is still returned.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The failing sectors a report lists, each with its failed passes.
std::map<std::uint64_t, std::uint64_t> listed_failing(const std::string &report)
{
    // On "    sectors 1206-1223 (C33 H1 S1 to C33 H1 S18): failed 3 of 3 passes" group 1 is 1206,
    // group 3 is 1223 and group 4 is 3. Lines that say "soft in 1 read" or "failed in 2 reads"
    // don't match, as they lack the "of".
    static const std::regex run(R"(^    sectors? (\d+)(-(\d+))?.*: failed (\d+) of \d+ pass)");
    std::map<std::uint64_t, std::uint64_t> sectors;
    std::smatch m;
    for (const std::string &line : lines_of(report))
        if (std::regex_search(line, m, run)) {
            // A line for a single sector has no group 3, so its run ends where it starts.
            std::uint64_t first = std::stoull(m[1]), last = m[3].matched ? std::stoull(m[3]) : first;
            for (std::uint64_t s = first; s <= last; ++s)
                sectors[s] = std::stoull(m[4]);
        }
    return sectors;
}

// The figures checked here hang together: 2853 read, 1 soft and 26 failed make the medium's 2880
// sectors, which are 80 x 2 x 18. Places count sectors from 1, so C55 H1 S3 is 55 x 36 + 18 + 2 =
// 2000.
TEST(scan_report, tells_the_stop_lines_counts_and_its_failing_runs_worst_first)
{
    report_run run = report_of(log_fixture("scan.jsonl"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string &out = run.out;
    EXPECT_NE(out.find("scan.jsonl: 0 continuous reads, 1 scan\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nScan 1 (line 1): A: sectors 0-2879 (C0 H0 S1 to C79 H1 S18), sim:"), std::string::npos);
    EXPECT_NE(out.find("  medium: 2880 sectors, 80x2x18, serial none\n"), std::string::npos);
    EXPECT_NE(out.find("; stopped after its passes (--passes)\n  passes: 3 done of 3\n"), std::string::npos);
    EXPECT_NE(out.find("  sectors: 2853 read, 1 soft, 26 failed, 0 not read yet\n"), std::string::npos);
    EXPECT_NE(out.find("failing sectors, worst first: 26 sectors in 9 runs\n"
                       "    sectors 1206-1223 (C33 H1 S1 to C33 H1 S18): failed 3 of 3 passes, Data error (4)\n"),
              std::string::npos)
        << out;
    // 0 is a real code, and a sector that failed on every pass comes before
    // the weak ones that failed now and then.
    std::size_t always = out.find("    sector 2000 (C55 H1 S3): failed 3 of 3 passes, Write-protect error (0)\n");
    // C1 H0 S8 is 36 + 7 = 43. Both offsets are checked against npos before they are compared, as
    // a missing line would otherwise count as the largest offset and could pass for the later one.
    std::size_t sometimes = out.find("    sector 43 (C1 H0 S8): failed 1 of 3 passes, Seek error (6)\n");
    ASSERT_NE(always, std::string::npos);
    ASSERT_NE(sometimes, std::string::npos);
    EXPECT_LT(always, sometimes);
    std::map<std::uint64_t, std::uint64_t> failing = listed_failing(out);
    // The size is checked before the lookup below, because `operator[]` on a map adds a missing
    // sector with 0 and would change the count.
    EXPECT_EQ(failing.size(), 26u);
    EXPECT_EQ(failing[45], 1u);
    // The counts run on from pass to pass: 25 sectors had failed by the end of pass 2, and the
    // third pass brings them to the 26 of the totals above.
    EXPECT_NE(out.find("    pass 2 ended 19:27:42, 0.3 s in: 25 failed, 1 soft sectors so far\n"), std::string::npos);
}

TEST(scan_report, tells_a_scan_beside_a_read_in_the_order_they_started)
{
    report_run run = report_of(log_fixture("scan_and_read.jsonl"));
    ASSERT_EQ(run.status, 0) << run.err;
    std::size_t read = run.out.find("\nRead 1 (line 1): B: sectors 98-103,");
    std::size_t scan = run.out.find("\nScan 1 (line 5): A: sectors 0-719,");
    ASSERT_NE(read, std::string::npos) << run.out;
    ASSERT_NE(scan, std::string::npos) << run.out;
    EXPECT_LT(read, scan);
    EXPECT_NE(run.out.find("1 continuous read, 1 scan\n"), std::string::npos);
    EXPECT_NE(run.out.find("  50 passes: 25 failed (50.0%)"), std::string::npos);
    // This medium has no tracks, so the run carries no C/H/S place in brackets, unlike the runs of
    // scan.jsonl.
    EXPECT_NE(run.out.find("    sectors 300-301: failed 2 of 2 passes, Data error (4)\n"), std::string::npos);
    EXPECT_NE(run.out.find("    sector 5: soft in 1 read\n"), std::string::npos);
}

// A cut last line is no refusal: the status stays 0, the message goes to the error output, and the
// report is built from the lines before it.
TEST(scan_report, of_a_scan_cut_short_tells_its_last_counts_and_the_sectors_its_lines_named)
{
    report_run run = report_of(log_fixture("scan_cut.jsonl"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "cf: " + log_fixture("scan_cut.jsonl") + ": line 8 is cut short (the log ends inside it); left out\n");
    EXPECT_NE(run.out.find("no scan_stop line: the log ends here (cut short, or the scan still runs); the counts are "
                           "those of its last scan_outcome line\n"),
              std::string::npos)
        << run.out;
    // Two whole passes are done while the third is under way; the totals on the next line still
    // cover all 2880 sectors, since a sector keeps its verdict from the earlier passes.
    EXPECT_NE(run.out.find("  passes: 2 done of 3; pass 3 got to sector 54\n"), std::string::npos);
    EXPECT_NE(run.out.find("  sectors: 2853 read, 1 soft, 26 failed, 0 not read yet\n"), std::string::npos);
    // The last counts tell 26 failed sectors but the outcome lines name only 25 of them, hence "25
    // of 26". Failures are counted here in reads, not in passes out of a total.
    EXPECT_NE(run.out.find("  failed sectors the outcome lines name, worst first: 25 of 26\n"
                           "    sector 40 (C1 H0 S5): failed in 2 reads\n"),
              std::string::npos);
    // The list under this heading is the one told from a stop line, which this log lacks, so the
    // heading must not appear beside the one for the outcome lines.
    EXPECT_EQ(run.out.find("failing sectors, worst first"), std::string::npos);
}

// The picture's group of `id`: from its start tag to its end.
std::string group_of(const std::string &svg, const std::string &id)
{
    // The closing quote and bracket make the match exact: "c3h1" doesn't find "c33h1", and a group
    // with further attributes after its id is not found at all.
    std::size_t at = svg.find("<g id=\"" + id + "\">");
    // The text ends before the first `</g>`, so a group holding other groups would be cut at the
    // first inner end. An id that isn't there gives an empty string, which the tests use to show
    // that a group was not drawn.
    return at == std::string::npos ? "" : svg.substr(at, svg.find("</g>", at) - at);
}

TEST(scan_picture, draws_each_track_of_a_medium_with_tracks_as_a_group_named_by_its_place)
{
    scratch_dir dir;
    std::string svg_path = dir / "scan.svg";
    report_run run = report_of(log_fixture("scan.jsonl"), &svg_path);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string svg = read_file(svg_path);
    // xmllint is optional: on a host without it the check for well-formed XML is skipped and the
    // rest of the test still runs.
    if (!run_command("command -v xmllint").empty()) {
        // Error output is joined to the normal output, so a complaint from xmllint shows up in the
        // failed comparison.
        EXPECT_EQ(run_command("xmllint --noout " + svg_path + " 2>&1 && echo well-formed"), "well-formed");
    }
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    // C33 H1 starts at sector 33 x 36 + 18 = 1206, and all 18 of its sectors failed on every pass,
    // which the title and the fill colour must both tell.
    std::string bad = group_of(svg, "c33h1");
    EXPECT_NE(bad.find("<title>C33 H1: sectors 1206-1223, 18 failed on every pass</title>"), std::string::npos) << bad;
    EXPECT_NE(bad.find("fill=\"#212121\""), std::string::npos);
    // The weak track: some sectors failed every pass, some now and then.
    EXPECT_NE(group_of(svg, "c1h0").find("<title>C1 H0: sectors 36-53, 4 failed on every pass, 3 failed on some passes, "
                                         "11 read</title>"),
              std::string::npos);
    EXPECT_NE(group_of(svg, "c79h1").find("<title>C79 H1: sectors 2862-2879, 18 read</title>"), std::string::npos);
    // Cylinders run from 0 to 79, so there must be no group for cylinder 80.
    EXPECT_EQ(group_of(svg, "c80h0"), "");
}

TEST(scan_picture, draws_a_medium_without_tracks_as_a_block_map_beside_the_reads)
{
    scratch_dir dir;
    std::string svg_path = dir / "mixed.svg";
    report_run run = report_of(log_fixture("scan_and_read.jsonl"), &svg_path);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string svg = read_file(svg_path);
    EXPECT_NE(svg.find("<g id=\"read1\">"), std::string::npos);
    // Left open after the id, since this tag may carry more attributes; `group_of` would not match
    // it then.
    EXPECT_NE(svg.find("<g id=\"scan1\""), std::string::npos);
    // Blocks are named by their first sector and hold one sector each here, so a title's range
    // starts and ends on the same number.
    EXPECT_NE(group_of(svg, "block300").find("<title>sectors 300-300: worst failed on every pass</title>"), std::string::npos);
    EXPECT_NE(group_of(svg, "block5").find("<title>sectors 5-5: worst soft</title>"), std::string::npos);
    EXPECT_NE(group_of(svg, "block719").find("worst read</title>"), std::string::npos);
    // The medium has sectors 0 to 719, so 719 is the last block and 720 would be one too many.
    EXPECT_EQ(group_of(svg, "block720"), "");
}

// A line of scan.jsonl changed: `from` becomes `to` in line `line` (0: a
// copy of the last line added at the end).
struct bad_scan_line {
    const char *name;
    // Counted from 1, as in the messages.
    std::size_t line;
    // `from` must occur in the line, and only its first occurrence is changed.
    const char *from, *to;
    // The message after the file name and the line prefix, without its newline.
    const char *why;
};

class scan_refusal : public testing::TestWithParam<bad_scan_line> {};

// The log before the change is accepted, as the first test shows, so each refusal comes from the
// one edit. The whole error output is compared, which rules out a second message.
TEST_P(scan_refusal, is_one_line_naming_the_file_and_line_and_status_2)
{
    const bad_scan_line &c = GetParam();
    std::vector<std::string> lines = lines_of(read_file(log_fixture("scan.jsonl")));
    // Worked out before the copy is added: with 0 the line under test is the one about to be
    // appended, one past the present last.
    std::size_t line = c.line ? c.line : lines.size() + 1;
    if (!c.line)
        lines.push_back(lines.back());
    // Bound only after the `push_back` above, which may move the strings and leave an earlier
    // reference dangling.
    std::string &changed = lines[line - 1];
    std::size_t at = changed.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    changed.replace(at, std::string(c.from).size(), c.to);
    scratch_dir dir;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the report reads it. Every line gets its newline back, the last one too, so that it is not
    // taken for a line cut short.
    std::ofstream(dir / "log.jsonl") << [&] {
        std::string text;
        for (const std::string &l : lines)
            text += l + "\n";
        return text;
    }();
    report_run run = report_of(dir / "log.jsonl");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    std::string prefix = line == 1 ? "not a cf log: line 1: " : "line " + std::to_string(line) + ": ";
    EXPECT_EQ(run.err, "cf: " + dir / "log.jsonl" + ": " + prefix + c.why + "\n");
}

// Each edit keeps clear of other checks or steps just over a limit. In "fewer_failed" 2856 + 1 +
// 23 is still 2880, so only the comparison with the line before can refuse it, while in
// "verdicts_against_the_range" 2854 + 1 + 24 is 2879. A read of 2845 sectors from 36 and a run of
// 881 from 2000 both end at 2881, one past the range. "path_no_text" moves the old text to a key
// "x" so that the line stays valid JSON. "line_after_the_stop" replaces text by itself: the
// repeated line is the fault.
INSTANTIATE_TEST_SUITE_P(
    cases, scan_refusal,
    testing::Values(
        bad_scan_line{"no_sectors", 1, "\"sectors\":2880,", "\"sectors\":0,", "0 sectors from 0 are no range of a medium of 2880"},
        bad_scan_line{"range_past_the_medium", 1, "\"first_sector\":0", "\"first_sector\":2000",
                      "2880 sectors from 2000 are no range of a medium of 2880"},
        bad_scan_line{"no_cylinders", 1, "\"cylinders\":80", "\"cylinders\":0",
                      "the geometry's \"cylinders\" is 0, not from 1 to 65535"},
        bad_scan_line{"sector0_no_hash", 1, "\"sector0\":null", "\"sector0\":\"0123\"",
                      "\"sector0\" is no hash of 16 hex digits"},
        bad_scan_line{"zero_passes", 1, "\"passes\":3", "\"passes\":0", "a scan of 0 passes"},
        bad_scan_line{"path_no_text", 1, "\"path\":\"sim:", "\"path\":7,\"x\":\"", "\"path\" is no text"},
        bad_scan_line{"negative_count", 4, "\"done\":1", "\"done\":-1", "no count \"done\""},
        bad_scan_line{"seconds_no_number", 4, "\"seconds\":0.173", "\"seconds\":\"soon\"", "no count of seconds \"seconds\""},
        bad_scan_line{"verdicts_against_the_range", 4, "\"read\":2855", "\"read\":2854",
                      "its sectors by verdict do not add up to the scan's 2880"},
        bad_scan_line{"position_past_the_range", 2, "\"position\":54", "\"position\":2881",
                      "position 2881 is not in the scan's range"},
        bad_scan_line{"position_going_back", 3, "\"position\":2016", "\"position\":50",
                      "pass 1 at sector 50 comes after pass 1 at sector 54"},
        bad_scan_line{"fewer_failed", 4, "\"read\":2855,\"soft\":1,\"failed\":24", "\"read\":2856,\"soft\":1,\"failed\":23",
                      "its totals do not follow from those of the line before (fewer failed or more unread sectors)"},
        bad_scan_line{"sector_outside_its_read", 2, "\"failed_sectors\":[40,", "\"failed_sectors\":[30,",
                      "a sector of \"failed_sectors\" is not one of its read's"},
        bad_scan_line{"sectors_out_of_order", 2, "[40,42,", "[42,40,", "the sectors of \"failed_sectors\" are not in order"},
        bad_scan_line{"failed_and_soft", 2, "\"soft_sectors\":[]", "\"soft_sectors\":[42]", "sector 42 both failed and soft"},
        bad_scan_line{"read_past_the_range", 2, "\"first_sector\":36,\"sectors\":18", "\"first_sector\":36,\"sectors\":2845",
                      "its read, 2845 sectors from 36, is not in the scan's range"},
        bad_scan_line{"pass_end_against_done", 4, "\"passes\":1", "\"passes\":2", "the end of pass 2 with 1 passes done"},
        bad_scan_line{"stop_of_a_run_never_started", 10, "\"run\":\"15023@", "\"run\":\"9@",
                      "a scan_stop line of a run with no scan_start line before it"},
        bad_scan_line{"line_after_the_stop", 0, "\"by\"", "\"by\"", "a scan_stop line after the scan's stop line"},
        bad_scan_line{"failing_run_no_quadruple", 10, "[40,1,3,6]", "[40,1,3]",
                      "a failing run is no [FIRST, COUNT, FAILED, LAST_CODE]"},
        bad_scan_line{"failing_run_past_the_range", 10, "[2000,1,3,0]", "[2000,881,3,0]",
                      "the failing run from sector 2000 is not in the scan's range"},
        bad_scan_line{"failing_runs_overlap", 10, "[42,1,3,6]", "[40,1,3,6]", "the failing runs overlap or are not in order"},
        bad_scan_line{"failing_more_than_its_passes", 10, "[2000,1,3,0]", "[2000,1,5,0]",
                      "the failing run from sector 2000 failed 5 times in 4 passes"},
        bad_scan_line{"failing_code_no_byte", 10, "[2000,1,3,0]", "[2000,1,3,256]",
                      "a failing run's code is no DOS code (0 to 255)"},
        bad_scan_line{"failing_total_against_the_list", 10, "\"failing_total\":26", "\"failing_total\":27",
                      "its failing runs do not add up to \"failing_runs\", \"failing_total\" and its failed sectors"},
        bad_scan_line{"no_stopped_by", 10, "\"by\":\"passes\"", "\"by\":null", "no \"by\""}),
    [](const testing::TestParamInfo<bad_scan_line> &each) { return std::string(each.param.name); });

} // namespace
