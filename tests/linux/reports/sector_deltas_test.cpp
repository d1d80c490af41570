// With --per-sector the log tells each sector's counts over time: a delta
// of them at most every 10 s of the pass clock, which together hold every
// pass, and in each heartbeat and the stop the passes that judged each
// sector, so that a sector no pass judged is told from a good one.  Read
// from simulated drives on a clock of the test's own.
#include "reports/log_format.h"
#include "review/log_contents.h"
#include "simulated_read_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using namespace linux_layer;

struct sector_sums {
    std::uint64_t passes = 0, failed = 0, soft = 0;
    bool operator==(const sector_sums &) const = default;
};

std::ostream &operator<<(std::ostream &out, const sector_sums &s)
{
    return out << "[" << s.passes << "," << s.failed << "," << s.soft << "]";
}

long long ms_of(const log_event &seconds) { return std::llround(seconds.get<double>() * 1000); }

// The events of the latest read in the log: from its start line on.
std::vector<log_event> latest_read_of(const std::vector<log_event> &log)
{
    auto start = log.end();
    for (auto at = log.begin(); at != log.end(); ++at)
        if ((*at)["event"] == "start")
            start = at;
    return {start, log.end()};
}

// Adds a delta's sectors to `sums`, checking that it names each sector once, in order.
void add_delta(const log_event &delta, std::map<std::uint32_t, sector_sums> &sums)
{
    long long previous = -1;
    for (const log_event &entry : delta["changed"]) {
        ASSERT_EQ(entry.size(), 4u) << entry;
        auto sector = entry[0].get<std::uint32_t>();
        EXPECT_GT(sector, previous) << delta;
        previous = sector;
        EXPECT_GT(entry[1].get<std::uint64_t>(), 0u) << "a sector no pass judged is left out: " << entry;
        sector_sums &s = sums[sector];
        s.passes += entry[1].get<std::uint64_t>();
        s.failed += entry[2].get<std::uint64_t>();
        s.soft += entry[3].get<std::uint64_t>();
    }
}

// What a heartbeat or the stop tells of every sector: its judged passes, and
// the failed and soft of those it lists.
std::map<std::uint32_t, sector_sums> told_by(const log_event &counts)
{
    std::map<std::uint32_t, sector_sums> told;
    for (const log_event &run : counts["judged"])
        for (auto sector = run[0].get<std::uint32_t>(); sector <= run[1].get<std::uint32_t>(); ++sector)
            if (run[2].get<std::uint64_t>() > 0)
                told[sector].passes = run[2];
    for (const log_event &sector : counts["sectors"]) {
        sector_sums &s = told[sector["sector"].get<std::uint32_t>()];
        EXPECT_EQ(s.passes, sector["passes"]) << sector;
        s.failed = sector["failed"];
        s.soft = sector["soft"];
    }
    return told;
}

class sector_deltas : public simulated_read_test {
protected:
    void SetUp() override
    {
        set_pass_time(300000000);
        simulated_read_test::SetUp();
    }
};

TEST_F(sector_deltas, come_at_most_every_10_s_and_together_hold_every_pass)
{
    use_drive("sim:sectors=2880,weak=100-109:4@0.3,soft=103-104@0.5,seed=7", true);
    std::vector<log_event> log = read_passes(100, 10, 250); // 75 s
    std::vector<log_event> deltas = events_of(log, "delta");
    ASSERT_EQ(deltas.size(), 8u); // seven of 10 s, and the rest before the stop

    constexpr long long interval_ms = 10000, pass_ms = 300;
    long long since = ms_of(log.front()["t"]); // the read's start
    for (std::size_t i = 0; i < deltas.size(); ++i) {
        const log_event &delta = deltas[i];
        EXPECT_EQ(ms_of(delta["since"]), since) << "each delta takes on where the one before ended: " << delta;
        long long span = ms_of(delta["t"]) - since;
        if (i + 1 < deltas.size()) {
            EXPECT_GE(span, interval_ms) << delta;
            EXPECT_LT(span, interval_ms + pass_ms) << "written at the first pass that ends 10 s on: " << delta;
        } else {
            EXPECT_LT(span, interval_ms) << delta;
        }
        since = ms_of(delta["t"]);
    }
    std::vector<std::string> kinds = kinds_of(log);
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[kinds.size() - 2], "delta") << "the last delta comes just before the stop";

    std::map<std::uint32_t, sector_sums> summed;
    for (const log_event &delta : deltas)
        add_delta(delta, summed);
    const log_event &stop = log.back();
    EXPECT_EQ(deltas.back()["passes"], stop["passes"]);
    EXPECT_EQ(stop["judged"], (log_event{{100, 109, 250}}));
    EXPECT_EQ(summed, told_by(stop));
    EXPECT_GT(summed[103].soft, 0u);
    EXPECT_GT(summed[100].failed, 0u);
}

// Every sector that any pass judged is in a delta, so the running sums of
// the deltas are the heartbeat's counts where a heartbeat falls on the pass
// of a delta (each 60 s on passes of 1 s); and cf --report reads a log of
// this format, its heartbeats' lists as each minute's counts.
TEST_F(sector_deltas, agree_with_each_heartbeat_and_the_log_reads_back)
{
    set_pass_time(1000000000);
    use_drive("sim:sectors=2880,weak=100-103:4@0.4,soft=101@0.3,seed=3", true);
    std::vector<log_event> log = read_passes(100, 4, 150); // two heartbeats
    std::map<std::uint32_t, sector_sums> summed;
    std::size_t heartbeats = 0;
    for (const log_event &line : log) {
        if (line["event"] == "delta")
            add_delta(line, summed);
        if (line["event"] == "heartbeat" || line["event"] == "stop") {
            heartbeats += line["event"] == "heartbeat";
            EXPECT_EQ(summed, told_by(line)) << line;
            EXPECT_EQ(line["judged"], (log_event{{100, 103, line["passes"]}}));
        }
    }
    ASSERT_EQ(heartbeats, 2u);

    log_reading reading = read_log_file(path_, std::to_string(log_format::version));
    ASSERT_EQ(reading.error.why, "");
    ASSERT_EQ(reading.log.reads.size(), 1u);
    const finished_read &read = reading.log.reads[0];
    EXPECT_EQ(read.read.passes, 150u);
    ASSERT_EQ(read.figures.last.size(), 4u);
    for (const sector_counts &sector : read.figures.last) {
        EXPECT_EQ(sector.passes, 150u);
        EXPECT_EQ(sector.failed, summed[sector.sector].failed) << sector.sector;
        EXPECT_EQ(sector.last_failure.has_value(), sector.failed > 0) << "the stop tells the times";
    }
}

// A pass that ends at a failure no further read gets past leaves the rest
// of the run unjudged: the judged counts say how many passes judged each
// sector, and no delta names a sector no pass judged.
TEST_F(sector_deltas, judged_counts_tell_the_sectors_no_pass_judged)
{
    constexpr long long passes = 60; // 18 s: a delta of 10 s and the rest
    use_drive("sim:sectors=2880,bad=3:12", true);
    std::vector<log_event> read = latest_read_of(read_passes(0, 8, passes));
    EXPECT_EQ(read.back()["judged"], (log_event{{0, 3, passes}, {4, 7, 0}}));
    std::map<std::uint32_t, sector_sums> summed;
    for (const log_event &delta : events_of(read, "delta"))
        add_delta(delta, summed);
    EXPECT_EQ(summed.size(), 4u) << "sectors 4 to 7 are in no delta";
    EXPECT_EQ(summed, told_by(read.back()));

    // Sector 3 is judged only on the passes where sector 2 did not end the pass.
    use_drive("sim:sectors=2880,weak=2:12@0.5,seed=1", true);
    read = latest_read_of(read_passes(0, 4, passes));
    const log_event &stop = read.back();
    ASSERT_EQ(stop["sectors"].size(), 1u);
    std::uint64_t ended = stop["sectors"][0]["failed"];
    EXPECT_GT(ended, 0u);
    EXPECT_LT(ended, static_cast<std::uint64_t>(passes));
    EXPECT_EQ(stop["judged"], (log_event{{0, 2, passes}, {3, 3, passes - ended}}));

    // No disk: no pass judged any sector, and each delta says so by naming none.
    use_drive("sim:empty", true);
    read = latest_read_of(read_passes(0, 4, passes));
    EXPECT_EQ(read.back()["judged"], (log_event{{0, 3, 0}}));
    EXPECT_EQ(read.back()["soft_sector_passes"], 0);
    std::vector<log_event> deltas = events_of(read, "delta");
    ASSERT_EQ(deltas.size(), 2u);
    for (const log_event &delta : deltas)
        EXPECT_EQ(delta["changed"], log_event::array()) << delta;
}

} // namespace
