// The log stays bounded on any run: a sector that flickers on every other
// pass, read for an hour of passes on a clock of the test's own, writes at
// most ten outcome events a second and no more bytes than the README states,
// with --per-sector and a run of weak sectors too.
#include "drives/drive_table.h"
#include "launcher/drive_setup.h"
#include "reports/outcome_pacing.h"
#include "reports/pass_counts.h"
#include "reports/read_log.h"
#include "support/host.h"
#include "support/run_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace linux_layer;

// What the README promises: the worst case of a log's growth in an hour.
constexpr long long stated_bytes_an_hour = 12LL * 1000 * 1000;

constexpr long long hour_ns = 3600LL * 1000000000;

long long test_now = 0;
long long pass_ns = 0;
long long half_a_pass_later() { return test_now += pass_ns / 2; } // read at the start and the end of a pass

const std::optional<std::string> no_drive_paths[26];

struct flicker_case {
    const char *name;
    const char *drive;
    std::uint16_t first_sector, count;
    bool per_sector;
    long long pass_ns; // faster than ten a second: every outcome event could be written
};

class log_bound : public testing::TestWithParam<flicker_case> {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/cf_log_bound_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        close(fd);
        path_ = name;
        launch_options options;
        options.paths[1] = GetParam().drive;
        options.per_sector = GetParam().per_sector;
        install_drives(options);
        test_now = 0;
        pass_ns = GetParam().pass_ns;
        pass_clock = half_a_pass_later;
        ASSERT_EQ(open_log(path_, no_drive_paths), "");
    }
    void TearDown() override
    {
        close_log();
        pass_clock = monotonic_ns;
        install_drives(launch_options{});
        unlink(path_.c_str());
    }
    std::string path_;
};

TEST_P(log_bound, an_hour_of_flicker_stays_within_the_stated_bytes)
{
    const flicker_case &c = GetParam();
    void *buffer = obtain_buffer(static_cast<std::uint16_t>(c.count * 512));
    const long long passes = hour_ns / pass_ns;
    for (long long pass = 0; pass < passes; ++pass)
        absolute_read(1, c.count, c.first_sector, buffer);
    release_buffer(buffer);
    close_log();

    struct stat info;
    ASSERT_EQ(stat(path_.c_str(), &info), 0);
    EXPECT_LE(info.st_size, stated_bytes_an_hour);

    std::vector<log_event> log = read_log_events(path_);
    std::vector<log_event> outcomes = events_of(log, "outcome");
    EXPECT_LE(outcomes.size(), static_cast<std::size_t>(hour_ns / outcome_pacing::interval_ns + 1));
    EXPECT_EQ(events_of(log, "heartbeat").size(), 59u); // each minute but the last, which the stop ends
    if (c.per_sector) {
        EXPECT_EQ(log.back()["sectors"].size(), c.count); // the longest list of sectors, in every heartbeat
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
