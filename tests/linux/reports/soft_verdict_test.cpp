// Soft has one meaning in the verdict: a pass that needed tries, or a sector
// that needed them on some pass, adds 8.  The stop line tells the two apart:
// soft counts the passes that needed tries (null where no pass told them),
// soft_sector_passes the passes on which some sector was soft (null where
// the sectors were not judged one by one).
#include "platform/shared/dos_codes.h"
#include "reports/launched_read.h"
#include "reports/read_reports.h"
#include "simulated_read_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace linux_layer;

constexpr long long passes = 20;

struct soft_case {
    const char *name;
    const char *drive;
    bool per_sector;
    int verdict;
    std::optional<long long> soft, soft_sector_passes; // the stop's; none: null
};

const soft_case soft_cases[] = {
    // Every pass fails at sector 5 and so tells no tries; sector 2 needs them on each.
    {"soft_only_per_sector", "sim:sectors=2880,bad=5,soft=2:3@1", true,
     dos::exit_status::some_pass_failed + dos::exit_status::some_pass_retried, std::nullopt, passes},
    // The whole run read again, no sector judged on its own.
    {"soft_per_pass", "sim:sectors=2880,soft=2:3@1", false, dos::exit_status::some_pass_retried, passes, std::nullopt},
    {"soft_both_ways", "sim:sectors=2880,soft=2:3@1", true, dos::exit_status::some_pass_retried, passes, passes},
    {"soft_neither_way_with_a_bad_sector", "sim:sectors=2880,bad=5", true, dos::exit_status::some_pass_failed,
     std::nullopt, 0},
    // Tries told, none needed.
    {"soft_neither_way_on_a_good_run", "sim:sectors=2880,soft=2:3@0", true, dos::exit_status::success, 0, 0},
};

class soft_verdict : public simulated_read_test, public testing::WithParamInterface<soft_case> {};

TEST_P(soft_verdict, sets_the_verdict_and_the_stop_line_tells_which_soft)
{
    const soft_case &c = GetParam();
    use_drive(c.drive, c.per_sector);
    std::vector<log_event> log = read_passes(0, 10, passes);

    EXPECT_EQ(verdict_of(latest_read()), c.verdict);
    const log_event &stop = log.back();
    ASSERT_EQ(stop["event"], "stop");
    EXPECT_EQ(stop["passes"], passes);
    auto expect_count = [&](const char *key, std::optional<long long> expected) {
        ASSERT_TRUE(stop.contains(key)) << key;
        if (expected)
            EXPECT_EQ(stop[key], *expected) << key;
        else
            EXPECT_TRUE(stop[key].is_null()) << key << ": " << stop[key];
    };
    expect_count("soft", c.soft);
    expect_count("soft_sector_passes", c.soft_sector_passes);
}

INSTANTIATE_TEST_SUITE_P(reads, soft_verdict, testing::ValuesIn(soft_cases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
