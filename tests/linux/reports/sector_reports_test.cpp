// Which sectors fail, as the reports tell it: the first failing sector of
// each failed pass and the read's running totals in every outcome event,
// read from simulated drives through absolute_read on a clock of the test's own.
#include "drives/drive_table.h"
#include "drives/simulated_drive.h"
#include "launcher/drive_setup.h"
#include "platform/shared/dos_codes.h"
#include "reports/pass_counts.h"
#include "reports/read_log.h"
#include "reports/read_reports.h"
#include "support/host.h"
#include "support/run_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

using namespace linux_layer;

const std::optional<std::string> no_drive_paths[26];

long long test_now = 0;
long long a_second_a_pass() { return test_now += 500000000; } // read at the start and the end of a pass

// Drive B: is `drive`; the log goes to a file of the test's own.
class sector_reports : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/cf_sector_reports_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        close(fd);
        path_ = name;
        test_now = 0;
        pass_clock = a_second_a_pass;
        ASSERT_EQ(open_log(path_, no_drive_paths), "");
    }
    void TearDown() override
    {
        close_log();
        pass_clock = monotonic_ns;
        install_drives(launch_options{});
        unlink(path_.c_str());
    }
    void use_drive(const std::string &drive)
    {
        launch_options options;
        options.paths[1] = drive;
        install_drives(options);
    }
    std::vector<log_event> read_passes(std::uint16_t first, std::uint16_t count, int passes)
    {
        void *buffer = obtain_buffer(static_cast<std::uint16_t>(count * 512));
        for (int pass = 0; pass < passes; ++pass)
            absolute_read(1, count, first, buffer);
        release_buffer(buffer);
        return read_log_events(path_);
    }
    std::string path_;
};

// The same code at two sectors: a move of the first failing sector is a
// change of the outcome, though row 21 stays "Data error".
TEST_F(sector_reports, each_failed_pass_names_its_first_failing_sector_and_a_move_is_a_change)
{
    const std::string map = "sim:sectors=2880,weak=3@0.5,bad=5,seed=4";
    fault_map faults;
    ASSERT_EQ(parse_fault_map(map, faults), "");
    simulated_drive twin(faults); // draws as drive B: does, pass for pass
    std::vector<std::int32_t> expected;
    for (int pass = 0; pass < 40; ++pass) {
        twin.read(0, 10);
        expected.push_back(twin.first_failed());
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

} // namespace
