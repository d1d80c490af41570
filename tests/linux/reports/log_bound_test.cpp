// The log stays bounded on any run: a sector that flickers on every other
// pass, read for an hour of passes on a clock of the test's own, writes at
// most ten outcome events a second and no more bytes than the README states,
// with --per-sector and a run of weak sectors too, each of which changes in
// every delta.
#include "reports/log_writer.h"
#include "reports/outcome_pacing.h"
#include "reports/run_log.h"
#include "simulated_read_fixture.h"
#include "support/run_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace linux_layer;

// What the README promises: the worst case of a log's growth in an hour.
constexpr long long stated_bytes_an_hour = 12LL * 1000 * 1000;

constexpr long long hour_ns = 3600LL * 1000000000;

struct flicker_case {
    const char *name;
    const char *drive;
    std::uint16_t first_sector, count;
    bool per_sector;
    long long pass_ns; // faster than ten a second: every outcome event could be written
};

class log_bound : public simulated_read_test, public testing::WithParamInterface<flicker_case> {
protected:
    void SetUp() override
    {
        set_pass_time(GetParam().pass_ns);
        simulated_read_test::SetUp();
        use_drive(GetParam().drive, GetParam().per_sector);
    }
};

TEST_P(log_bound, an_hour_of_flicker_stays_within_the_stated_bytes)
{
    const flicker_case &c = GetParam();
    const long long passes = hour_ns / c.pass_ns;
    read_passes(c.first_sector, c.count, passes);
    stop_log_lines();

    struct stat info;
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    EXPECT_LE(info.st_size, stated_bytes_an_hour);

    std::vector<log_event> log = read_log_events(path_);
    std::vector<log_event> outcomes = events_of(log, "outcome");
    EXPECT_LE(outcomes.size(), static_cast<std::size_t>(hour_ns / outcome_pacing::interval.count() + 1));
    EXPECT_EQ(events_of(log, "heartbeat").size(), 59u); // each minute but the last, which the stop ends
    if (c.per_sector) {
        EXPECT_EQ(log.back()["sectors"].size(), c.count); // the longest list of sectors, in every heartbeat
        std::vector<log_event> deltas = events_of(log, "delta");
        const auto every_10_s = static_cast<std::size_t>(hour_ns / delta_interval.count());
        EXPECT_GE(deltas.size(), every_10_s);
        EXPECT_LE(deltas.size(), every_10_s + 1);
        for (const log_event &delta : deltas)
            ASSERT_EQ(delta["changed"].size(), c.count) << delta;
    }
    // Every change is in the log: written, counted into an event, or counted at the stop.
    const log_event &stop = log.back();
    ASSERT_EQ(stop["event"], "stop");
    EXPECT_EQ(stop["passes"], passes);
    std::uint64_t changes = stop["changes_since_last"];
    for (const log_event &outcome : outcomes)
        changes += outcome["changes_since_last"].get<std::uint64_t>();
    EXPECT_EQ(changes, stop["changes"]);
    EXPECT_GT(changes, static_cast<std::uint64_t>(passes / 3)); // it did flicker
}

INSTANTIATE_TEST_SUITE_P(cases, log_bound,
                         testing::Values(flicker_case{"one_weak_sector", "sim:weak=7:4@0.5,weak=7:8@0.5", 7, 1, false,
                                                      1000000},
                                         // Every sector of the longest run weak, each heartbeat listing them all.
                                         flicker_case{"a_run_of_weak_sectors_per_sector",
                                                      "sim:sectors=2880,weak=0-99:4@0.5,weak=0-99:8@0.5,soft=0-99@0.5",
                                                      0, 100, true, 20000000}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
