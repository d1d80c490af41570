// cf --report of a real scan's log: the counts and the failing sectors it
// tells are those of the map the scan saved, and a log that a read and a
// scan share tells both.
#include "e2e_support.h"

#include "reports/scan_map.h"

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace {

using namespace linux_layer;

// The tests below rely on this disk's numbers. Sector 1206 is the start of track 67 (1206 / 18),
// which is 33 x 2 + 1, so the bad run is the whole of cylinder 33, head 1. A change here has to be
// carried into the literal strings they search for.
const std::string worn = "sim:sectors=2880,geometry=80x2x18,bad=1206-1223,weak=40-49:6@0.5,soft=500:3@1,"
                         "bad=2000:0,seed=11";

// Its standard output into `out`, its messages added to "err".
int run_cf_to(const scratch_dir &dir, const std::string &args, const std::string &out = "out")
{
    // A cf that hangs is ended after 60 seconds, and killed 5 seconds later if it stays. Standard
    // output starts afresh with each run while "err" grows, so a check on "err" sees the messages
    // of all runs so far.
    std::string command = "timeout -k 5 60 " + cf_binary + " " + args + " </dev/null >" + dir.file(out) + " 2>>" +
                          dir.file("err");
    int status = std::system(command.c_str());
    // -1 stands for a shell that did not exit by itself or could not be started; no expected
    // status equals it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each failing sector the report lists, with its failed passes.
std::map<std::uint64_t, std::uint64_t> listed_failing(const std::string &report)
{
    // Group 3 matches only for a run. "sectors 1206-1223 ...: failed 3 of 3 passes" gives 1206,
    // 1223 and 3; with a single sector the loop's last sector is the first one. Group 4 is the
    // failed passes, not the passes made.
    static const std::regex run(R"(^    sectors? (\d+)(-(\d+))?.*: failed (\d+) of \d+ pass)");
    std::map<std::uint64_t, std::uint64_t> sectors;
    std::istringstream in(report);
    std::smatch m;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, run))
            for (std::uint64_t s = std::stoull(m[1]), last = m[3].matched ? std::stoull(m[3]) : s; s <= last; ++s)
                sectors[s] = std::stoull(m[4]);
    return sectors;
}

TEST(scan_log_report, tells_the_counts_and_failing_sectors_of_the_scans_map)
{
    scratch_dir dir;
    ASSERT_EQ(run_cf_to(dir, "-a '" + worn + "' --scan A --passes 3 --map " + dir.file("map") + " --log " + dir.file("log")), 9)
        << read_file(dir.file("err"));
    parsed_scan_map parsed = parse_scan_map(read_file(dir.file("map")));
    ASSERT_EQ(parsed.trouble.why, "");
    std::uint64_t read = 0, soft = 0, failed = 0;
    std::map<std::uint64_t, std::uint64_t> failing;
    // Each sector is counted once, and failed goes before soft: a weak sector that failed one pass
    // and needed retries on another adds to failed alone.
    for (const scan_extent &e : parsed.map.extents) {
        (e.failed ? failed : e.soft ? soft : read) += e.count;
        for (std::uint64_t s = e.first; e.failed && s < e.first + e.count; ++s)
            failing[s] = e.failed;
    }
    // The report is given the log alone, so its agreement with the map shows that the log carries
    // the same facts. Its status is 0 although the scan found failures.
    ASSERT_EQ(run_cf_to(dir, "--report " + dir.file("log") + " --svg " + dir.file("svg"), "report"), 0)
        << read_file(dir.file("err"));
    std::string report = read_file(dir.file("report"));
    EXPECT_NE(report.find("  sectors: " + std::to_string(read) + " read, " + std::to_string(soft) + " soft, " +
                          std::to_string(failed) + " failed, 0 not read yet\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("  passes: 3 done of 3\n"), std::string::npos);
    // Comparing whole maps catches a sector the report leaves out, one it adds and a wrong number
    // of failed passes.
    EXPECT_EQ(listed_failing(report), failing) << report;
    // The summary's worst track is the picture's failing one.
    EXPECT_NE(read_file(dir.file("err")).find("1206+18 (C33 H1 S1): 18 failed every pass"), std::string::npos);
    EXPECT_NE(read_file(dir.file("svg")).find("<g id=\"c33h1\"><title>C33 H1: sectors 1206-1223, 18 failed on every pass"),
              std::string::npos);
}

TEST(scan_log_report, of_a_log_a_read_and_a_scan_share_tells_both)
{
    scratch_dir dir;
    std::string log = " --log " + dir.file("log");
    // Sector 101 lies within 100-103 and always fails, so all 5 passes fail. The scan that follows
    // has to add to this log, not replace it.
    ASSERT_EQ(run_cf_to(dir, "-b 'sim:sectors=2391,bad=101' --per-sector --read B:100+4 --passes 5" + log), 1);
    ASSERT_EQ(run_cf_to(dir, "-a 'sim:sectors=720,bad=300' --scan A --passes 2" + log), 1);
    ASSERT_EQ(run_cf_to(dir, "--report " + dir.file("log"), "report"), 0) << read_file(dir.file("err"));
    std::string report = read_file(dir.file("report"));
    EXPECT_NE(report.find(": 1 continuous read, 1 scan\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nRead 1 (line 1): B: sectors 100-103, sim:sectors=2391,bad=101\n"), std::string::npos);
    EXPECT_NE(report.find("  5 passes: 5 failed (100.0%)"), std::string::npos);
    // The scan's line number is left open, since it depends on how many lines the read wrote
    // before it.
    EXPECT_NE(report.find("\nScan 1 (line "), std::string::npos);
    EXPECT_NE(report.find("    sector 300: failed 2 of 2 passes, Data error (4)\n"), std::string::npos);
}

// The picture of a scan's log never goes over the disk the scan read.
TEST(scan_log_report, refuses_a_picture_over_the_scanned_image)
{
    scratch_dir dir;
    std::string image = dir.file("disk.img");
    // The temporary stream closes at the end of this statement, so the whole image is in the file
    // before cf opens it.
    std::ofstream(image, std::ios::binary) << std::string(720 * 512, '\xf6');
    ASSERT_EQ(run_cf_to(dir, "-a " + image + " --scan A --log " + dir.file("log")), 0) << read_file(dir.file("err"));
    // No drive is named on this command line; cf can know the image only from the log.
    ASSERT_EQ(run_cf_to(dir, "--report " + dir.file("log") + " --svg " + image, "report"), 2);
    EXPECT_NE(read_file(dir.file("err")).find("cf: --svg " + image + ": the image of drive A:; cf never writes to a disk\n"),
              std::string::npos)
        << read_file(dir.file("err"));
    EXPECT_EQ(read_file(image), std::string(720 * 512, '\xf6'));
    EXPECT_EQ(read_file(dir.file("report")), "");
}

} // namespace
