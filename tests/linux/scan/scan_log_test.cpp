// The scan's heartbeat in the log: one a minute of scanning, carrying the
// position and the counts, whatever the reads in between did.
#include "reports/run_log.h"
#include "scan/scan_log.h"
#include "support/host.h"
#include "support/json_lines.h"

#include <gtest/gtest.h>

namespace {

using namespace linux_layer;
using namespace std::chrono_literals;
using json = nlohmann::json;

const std::optional<std::string> no_drives[26];

TEST(scan_log, heartbeat_comes_once_a_minute_with_the_position_and_counts)
{
    scratch_dir dir;
    ASSERT_EQ(open_log(dir.file("log"), no_drives).why, "");
    scan_map map;
    map.count = 2880;
    map.passes = 5;
    map.extents = {{0, 2880, 0, 0, 0, -1, 0}};
    scan_log_start('A', "disk.img", map);
    monotonic_time start = monotonic_clock::now();

    sector_verdict verdicts[18];
    std::uint16_t codes[18] = {};
    std::fill(std::begin(verdicts), std::end(verdicts), sector_verdict::first_try);
    // Reads at these times after the start; a heartbeat is due at 60 s, then 60 s after the last one.
    for (auto at : {1s, 30s, 59s, 61s, 90s, 120s, 122s, 200s}) {
        map.next += 18;
        map.extents = {{0, map.next, 1, 0, 0, -1, 0}, {map.next, 2880 - map.next, 0, 0, 0, -1, 0}};
        scan_log_read(map, map.next - 18, 18, {verdicts, codes}, start + at);
    }
    std::vector<json> lines;
    for (const json &event : json_lines(read_file(dir.file("log"))))
        if (event["event"] == "scan_heartbeat")
            lines.push_back(event);
    ASSERT_EQ(lines.size(), 3u) << read_file(dir.file("log"));
    // After the reads at 61 s, 122 s and 200 s.
    EXPECT_EQ(lines[0]["position"], 4 * 18);
    EXPECT_EQ(lines[1]["position"], 7 * 18);
    EXPECT_EQ(lines[2]["position"], 8 * 18);
    EXPECT_EQ(lines[1]["read"], 7 * 18);
    EXPECT_EQ(lines[1]["pass"], 1);
}

} // namespace
