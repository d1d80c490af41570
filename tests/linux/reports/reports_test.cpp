// The counts of a continuous read and what is made of them: the place of the
// run on the disk, the summary, the log's lines, the status text.
#include "drives/device_calls.h"
#include "drives/drive_geometry.h"
#include "drives/drive_table.h"
#include "drives/geometry.h"
#include "drives/simulated_drive.h"
#include "platform/shared/dos_codes.h"
#include "reports/launched_read.h"
#include "reports/log_writer.h"
#include "reports/pass_counts.h"
#include "reports/read_reports.h"
#include "reports/run_log.h"
#include "reports/run_place.h"
#include "reports/run_summary.h"
#include "reports/status_line.h"
#include "reports/stopped_time.h"
#include "support/host.h"
#include "support/run_log.h"
#include "clock/clocks.h"
#include "terminal/keyboard.h"
#include "text/report_text.h"
#include "support/summary_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <linux/major.h>
#include <random>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using namespace linux_layer;
using namespace std::chrono_literals;

// A log set up with no drive in the table.
const std::optional<std::string> no_drive_paths[26];

std::string text_of(void (*fill)(report_text &))
{
    char buffer[1024];
    report_text text(buffer, sizeof buffer);
    fill(text);
    return {text.data(), text.size()};
}

// A time on the wall clock, `ns` after 1970 began (UTC).
wall_time wall_at(long long ns) { return wall_time(std::chrono::nanoseconds(ns)); }

// --- the place of a sector ---

struct place_case {
    const char *name;
    geometry shape;
    std::uint32_t sector;
    const char *place; // null: no place
};

const geometry floppy_144{80, 2, 18, 512, 1, false};
const geometry floppy_720{80, 2, 9, 512, 1, false};
const geometry pc98{77, 2, 8, 1024, 1, false};

const place_case place_cases[] = {
    {"first_sector", floppy_144, 0, "C0 H0 S1"},
    {"end_of_first_track", floppy_144, 17, "C0 H0 S18"},
    {"second_head", floppy_144, 18, "C0 H1 S1"},
    {"second_cylinder", floppy_144, 36, "C1 H0 S1"},
    {"last_sector_of_side_1_run", floppy_144, 2390, "C66 H0 S15"},
    {"last_sector_of_the_disk", floppy_144, 2879, "C79 H1 S18"},
    {"beyond_the_disk", floppy_144, 2880, nullptr},
    {"last_sector_of_720k", floppy_720, 1439, "C79 H1 S9"},
    {"two_dos_sectors_in_one_of_1024_bytes", pc98, 1, "C0 H0 S1"},
    {"second_1024_byte_sector", pc98, 2, "C0 H0 S2"},
    {"pc98_second_head", pc98, 16, "C0 H1 S1"},
    {"unknown_geometry", geometry{}, 0, nullptr},
    {"no_sector_size", geometry{80, 2, 18, 0, 1, false}, 0, nullptr},
    {"sides_swapped", geometry{80, 2, 18, 512, 1, true}, 0, "C0 H1 S1"},
    {"tracks_counted_from_0", geometry{80, 2, 18, 512, 0, false}, 17, "C0 H0 S17"},
};

class place_of_sector : public testing::TestWithParam<place_case> {};

TEST_P(place_of_sector, is_cylinder_head_sector)
{
    const place_case &c = GetParam();
    std::optional<place> where = place_of(c.shape, c.sector);
    ASSERT_EQ(where.has_value(), c.place != nullptr);
    if (!where)
        return;
    char buffer[64];
    report_text text(buffer, sizeof buffer);
    add_place(text, *where);
    EXPECT_EQ(std::string(text.data()), c.place);
}

INSTANTIATE_TEST_SUITE_P(cases, place_of_sector, testing::ValuesIn(place_cases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(run_place, names_both_ends_unless_one_is_unknown)
{
    char buffer[64];
    report_text text(buffer, sizeof buffer);
    EXPECT_TRUE(add_run_place(text, floppy_144, 100, 20));
    EXPECT_STREQ(text.data(), "C2 H1 S11-C3 H0 S12");
    text.clear();
    EXPECT_TRUE(add_run_place(text, floppy_144, 18, 1));
    EXPECT_STREQ(text.data(), "C0 H1 S1");
    // A run that reaches past the disk has no place: no end is made up.
    text.clear();
    EXPECT_FALSE(add_run_place(text, floppy_144, 2870, 20));
    EXPECT_EQ(text.size(), 0u);
}

TEST(geometry, standard_floppy_formats_by_size_and_nothing_else)
{
    struct size_case {
        unsigned long long bytes;
        std::uint32_t cylinders, heads, sectors, sector_bytes;
    };
    const size_case sizes[] = {{2880 * 512, 80, 2, 18, 512}, {2400 * 512, 80, 2, 15, 512},
                               {1440 * 512, 80, 2, 9, 512},  {720 * 512, 40, 2, 9, 512},
                               {1232 * 1024, 77, 2, 8, 1024}, {2391 * 512, 0, 0, 0, 512},
                               {2880 * 512 + 1, 0, 0, 0, 512}, {0, 0, 0, 0, 512}};
    for (const size_case &s : sizes) {
        geometry g = geometry_by_size(s.bytes);
        EXPECT_EQ(g.known(), s.cylinders != 0) << s.bytes;
        EXPECT_EQ(g.cylinders, s.cylinders) << s.bytes;
        EXPECT_EQ(g.heads, s.heads) << s.bytes;
        EXPECT_EQ(g.sectors, s.sectors) << s.bytes;
        EXPECT_EQ(g.sector_bytes, s.sector_bytes) << s.bytes;
    }
}

TEST(geometry, sim_map_names_it_as_cylinders_heads_sectors)
{
    std::optional<geometry> g = parse_geometry("80x2x18");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->cylinders, 80u);
    EXPECT_EQ(g->heads, 2u);
    EXPECT_EQ(g->sectors, 18u);
    for (const char *bad : {"", "80x2", "80x2x18x1", "0x2x18", "80x0x18", "80x2x0", "ax2x18", "80x2x18 ", "-80x2x18",
                            "99999x2x18", "80x17x18"})
        EXPECT_FALSE(parse_geometry(bad)) << bad;

    parsed_fault_map nine = parse_fault_map("sim:geometry=80x2x9");
    EXPECT_EQ(nine.trouble.why, "");
    EXPECT_EQ(nine.map.shape.sectors, 9u);
    EXPECT_NE(parse_fault_map("sim:geometry=80x2").trouble.why, "");
}

TEST(simulated_soft_sectors, read_at_a_later_try_and_tell_it)
{
    parsed_fault_map soft = parse_fault_map("sim:soft=5-6:4@1,soft=7@1,bad=9");
    ASSERT_EQ(soft.trouble.why, "");
    simulated_drive drive(soft.map);
    pass_result pass = drive.read(0, 5);
    EXPECT_FALSE(pass.outcome.failed);
    EXPECT_EQ(pass.tries, 1); // the map tells tries: none needed here
    pass = drive.read(4, 2);
    EXPECT_FALSE(pass.outcome.failed);
    EXPECT_EQ(pass.tries, 4);
    pass = drive.read(6, 2);
    EXPECT_FALSE(pass.outcome.failed);
    EXPECT_EQ(pass.tries, 4); // the sector that needed most
    pass = drive.read(7, 1);
    EXPECT_FALSE(pass.outcome.failed);
    EXPECT_EQ(pass.tries, 3);
    pass = drive.read(5, 5);
    EXPECT_TRUE(pass.outcome.failed);
    EXPECT_EQ(pass.tries, -1); // a failed pass tells none

    parsed_fault_map plain = parse_fault_map("sim:weak=5@0.5");
    ASSERT_EQ(plain.trouble.why, "");
    simulated_drive other(plain.map);
    EXPECT_EQ(other.read(0, 1).tries, -1); // a drive that cannot tell

    EXPECT_EQ(parse_fault_map("sim:soft=5:1").trouble.why, "a soft sector reads at try 2 or later, in 'soft=5:1'");
    EXPECT_EQ(parse_fault_map("sim:soft=5@2").trouble.why, "probability outside 0 to 1 in 'soft=5@2'");
}

// --- the geometry the drivers tell ---

struct geometry_devices {
    dev_t rdev = makedev(2, 0);
    bool regular = false;
    off_t size = 0;
    int prm_errno = 0; // FDGETPRM refused with this
    floppy_struct format{2880, 18, 2, 80, 0, 0x1B, 0x00, 0xCF, 0x6C, nullptr};
    unsigned long long capacity = 0; // BLKGETSIZE64; 0 refuses
    std::vector<unsigned long> requests;
    std::vector<int> open_flags;
    int open_errno = 0;
    int closed = 0;
};

geometry_devices *geo = nullptr;

int geo_open(const char *, int flags)
{
    geo->open_flags.push_back(flags);
    if (geo->open_errno) {
        errno = geo->open_errno;
        return -1;
    }
    return 200;
}

int geo_close(int fd)
{
    EXPECT_EQ(fd, 200);
    ++geo->closed;
    return 0;
}

int geo_fstat(int, struct stat *info)
{
    std::memset(info, 0, sizeof *info);
    info->st_mode = geo->regular ? S_IFREG | 0644 : S_IFBLK | 0660;
    info->st_rdev = geo->regular ? 0 : geo->rdev;
    info->st_size = geo->size;
    return 0;
}

int geo_ioctl(int, unsigned long request, void *argument)
{
    geo->requests.push_back(request);
    if (request == FDGETPRM && major(geo->rdev) == FLOPPY_MAJOR && !geo->regular) {
        if (geo->prm_errno) {
            errno = geo->prm_errno;
            return -1;
        }
        *static_cast<floppy_struct *>(argument) = geo->format;
        return 0;
    }
    if (request == BLKGETSIZE64 && !geo->regular && geo->capacity) {
        *static_cast<unsigned long long *>(argument) = geo->capacity;
        return 0;
    }
    errno = ENOTTY; // what any driver answers to a request it does not know
    return -1;
}

class driver_geometry : public testing::Test {
protected:
    void SetUp() override
    {
        geo = &devices_;
        device = real_device_calls;
        device.fstat = geo_fstat;
        device.ioctl = geo_ioctl;
        device.open = geo_open;
        device.close = geo_close;
        d_.exists = true;
        d_.fd = 100;
    }
    void TearDown() override
    {
        device = real_device_calls;
        geo = nullptr;
    }
    geometry_devices devices_;
    drive d_;
};

TEST_F(driver_geometry, floppy_driver_tells_the_format_of_the_disk)
{
    d_.medium = floppy_node{};
    geometry g = geometry_of(d_);
    EXPECT_EQ(g.cylinders, 80u);
    EXPECT_EQ(g.heads, 2u);
    EXPECT_EQ(g.sectors, 18u);
    EXPECT_EQ(g.first_sector, 1u);
    EXPECT_EQ(devices_.requests, std::vector<unsigned long>{FDGETPRM});
}

TEST_F(driver_geometry, drive_read_through_a_descriptor_of_its_own_is_asked_through_a_read_only_one)
{
    d_.fd = -1;
    d_.path = "/dev/fd0";
    EXPECT_EQ(geometry_of(d_).sectors, 18u);
    ASSERT_EQ(devices_.open_flags.size(), 1u);
    EXPECT_EQ(devices_.open_flags[0] & O_ACCMODE, O_RDONLY);
    EXPECT_NE(devices_.open_flags[0] & O_NONBLOCK, 0); // opens without a disk in the drive
    EXPECT_EQ(devices_.closed, 1);
    devices_.open_errno = ENOENT;
    EXPECT_FALSE(geometry_of(d_).known());
    EXPECT_EQ(devices_.closed, 1);
}

TEST_F(driver_geometry, floppy_formats_it_cannot_map_are_unknown)
{
    d_.medium = floppy_node{};
    devices_.prm_errno = EINTR;
    EXPECT_FALSE(geometry_of(d_).known());
    devices_.prm_errno = 0;
    devices_.format.rate |= FD_2M; // sectors of several sizes on one track
    EXPECT_FALSE(geometry_of(d_).known());
    devices_.format.rate &= static_cast<unsigned char>(~FD_2M);
    devices_.format.size = 2881; // a size that the tracks do not make up
    EXPECT_FALSE(geometry_of(d_).known());
}

TEST_F(driver_geometry, block_devices_by_capacity_images_by_size)
{
    d_.medium = block_medium{};
    devices_.rdev = makedev(8, 16);
    devices_.capacity = 1440 * 512;
    EXPECT_EQ(geometry_of(d_).sectors, 9u);
    devices_.capacity = 0; // refused
    EXPECT_FALSE(geometry_of(d_).known());
    devices_.capacity = 250059350016ull; // a hard disk is no floppy format
    EXPECT_FALSE(geometry_of(d_).known());

    d_.medium = image_medium{};
    devices_.regular = true;
    devices_.size = 2400 * 512;
    EXPECT_EQ(geometry_of(d_).sectors, 15u);
    devices_.size = 2391 * 512;
    EXPECT_FALSE(geometry_of(d_).known());

}

// --- counting passes ---

struct scripted_pass {
    bool failed;
    std::uint16_t code;
    int tries;
    long long device_us; // -1: not told
};

std::optional<std::chrono::microseconds> device_time(const scripted_pass &p)
{
    if (p.device_us < 0)
        return std::nullopt;
    return std::chrono::microseconds(p.device_us);
}

read_counts count_all(const std::vector<scripted_pass> &script, std::vector<pass_verdict> *verdicts = nullptr)
{
    read_counts counts;
    running_median median;
    monotonic_time t(1s);
    for (const scripted_pass &p : script) {
        pass_facts facts{{{p.failed, p.code}, p.tries, device_time(p)}, t, t + 200ms};
        t += 200ms;
        pass_verdict v = count_pass(counts, median, facts);
        if (verdicts)
            verdicts->push_back(v);
    }
    return counts;
}

TEST(pass_counts, failures_by_code_runs_and_changes)
{
    const scripted_pass good{false, 0, -1, -1}, data_error{true, dos::data_error, -1, -1},
        not_found{true, dos::sector_not_found, -1, -1}, data_error_with_status{true, 0x0200 | dos::data_error, -1, -1};
    std::vector<scripted_pass> script = {good, good, data_error, data_error, not_found,
                                         good, good, good, data_error_with_status, good};
    std::vector<pass_verdict> verdicts;
    read_counts c = count_all(script, &verdicts);
    EXPECT_EQ(c.passes, 10u);
    EXPECT_EQ(c.failed, 4u);
    EXPECT_EQ(c.by_code[dos::data_error], 3u); // the controller's status in the high byte is not a different failure
    EXPECT_EQ(c.by_code[dos::sector_not_found], 1u);
    EXPECT_EQ(c.longest_good_run, 3u);
    EXPECT_EQ(c.good_run, 1u);
    std::vector<bool> changed;
    for (const pass_verdict &v : verdicts)
        changed.push_back(v.changed);
    EXPECT_EQ(changed, (std::vector<bool>{true, false, true, false, true, true, false, false, true, true}));
    EXPECT_EQ(c.changes, 6u);
    EXPECT_EQ(c.total_pass_time, 10 * 200ms);
    EXPECT_EQ(c.first_failure, monotonic_time(1s + 3 * 200ms));
    EXPECT_EQ(c.last_failure, monotonic_time(1s + 9 * 200ms));
    EXPECT_FALSE(c.tries_known);
    EXPECT_FALSE(c.device_timed);
}

TEST(pass_counts, a_pass_read_only_after_retries_is_a_soft_error)
{
    std::vector<pass_verdict> verdicts;
    read_counts c = count_all({{false, 0, 1, -1}, {false, 0, 3, -1}, {false, 0, 3, -1}, {true, dos::data_error, 5, -1},
                               {false, 0, 1, -1}},
                              &verdicts);
    EXPECT_EQ(c.soft, 2u);
    EXPECT_EQ(c.failed, 1u);
    EXPECT_EQ(c.most_tries, 5);
    EXPECT_TRUE(c.tries_known);
    EXPECT_EQ(verdicts[1].kind, pass_kind::soft);
    EXPECT_TRUE(verdicts[1].changed);  // good to soft is a change of the outcome
    EXPECT_FALSE(verdicts[2].changed);
    EXPECT_EQ(verdicts[3].kind, pass_kind::failed); // a failure after retries is a failure
    EXPECT_EQ(c.longest_good_run, 3u);              // soft errors still read the data
}

TEST(pass_counts, slow_is_more_than_twice_the_median_device_time)
{
    std::vector<scripted_pass> script;
    for (long long us : {10000, 10100, 9900, 10000, 20500, 19000, 10000, 45000})
        script.push_back({false, 0, -1, us});
    std::vector<pass_verdict> verdicts;
    read_counts c = count_all(script, &verdicts);
    std::vector<bool> slow;
    for (const pass_verdict &v : verdicts)
        slow.push_back(v.slow);
    EXPECT_EQ(slow, (std::vector<bool>{false, false, false, false, true, false, false, true}));
    EXPECT_EQ(c.slow, 2u);
    EXPECT_TRUE(c.device_timed);
}

TEST(running_median, stays_within_its_bucket_of_the_true_median)
{
    std::mt19937 random(7);
    std::lognormal_distribution<double> times(9.0, 1.0);
    running_median median;
    std::vector<long long> seen;
    for (int i = 0; i < 5000; ++i) {
        long long us = static_cast<long long>(times(random)) + 1;
        median.add(us);
        seen.push_back(us);
        if (i % 97 == 0) {
            std::vector<long long> sorted = seen;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>((sorted.size() - 1) / 2), sorted.end());
            double truth = static_cast<double>(sorted[(sorted.size() - 1) / 2]);
            EXPECT_NEAR(static_cast<double>(median.median()), truth, truth * 0.07) << i;
        }
    }
    median.clear();
    EXPECT_EQ(median.median(), -1);
}

// --- texts ---

read_counts example_read()
{
    read_counts c;
    c.drive_index = 1;
    c.first_sector = 100;
    c.count = 20;
    c.shape = floppy_144;
    c.passes = 5210;
    c.failed = 312;
    c.by_code[dos::sector_not_found] = 11;
    c.by_code[dos::data_error] = 301;
    c.longest_good_run = 188;
    c.start = monotonic_time{};
    c.end = monotonic_time(17min + 22s);
    c.total_pass_time = 5210 * 200ms;
    c.longest_pass = 812300us;
    c.realtime_at_start = wall_at(1798045200LL * 1000000000); // 2026-12-23 17:00:00 UTC
    c.first_failure = monotonic_time(62s);
    c.last_failure = monotonic_time(1040s);
    return c;
}

TEST(summary, one_block_for_a_read)
{
    char buffer[2048];
    report_text text(buffer, sizeof buffer);
    add_summary(text, example_read(), 3600);
    EXPECT_EQ(std::string(text.data()),
              "B: sectors 100-119 (C2 H1 S11-C3 H0 S12): 5,210 passes in 17 min 22 s, 312\n"
              "    failed (6.0%): Data error 301, Sector not found 11; longest good run 188\n"
              "   5.00 passes/s, a pass 200.0 ms on average, 812.3 ms at most; failures from\n"
              "       18:01:02 to 18:17:20\n");
}

TEST(summary, no_failures_unknown_place_soft_errors_and_odd_codes)
{
    read_counts c = example_read();
    c.shape = geometry{};
    c.count = 1;
    c.failed = 0;
    c.by_code[dos::data_error] = c.by_code[dos::sector_not_found] = 0;
    c.tries_known = true;
    c.soft = 3;
    c.most_tries = 4;
    char buffer[2048];
    report_text text(buffer, sizeof buffer);
    add_summary(text, c, 0);
    EXPECT_EQ(std::string(text.data()),
              "B: sector 100: 5,210 passes in 17 min 22 s, none failed; longest good run 188\n"
              "   5.00 passes/s, a pass 200.0 ms on average, 812.3 ms at most; soft errors 3\n"
              "       (0.1%, up to 4 tries)\n");

    c.failed = 2;
    c.by_code[200] = 1;
    c.by_code[13] = 1;
    text.clear();
    add_summary(text, c, 0);
    // The codes that share a text stay apart, and one failure in thousands is not 0%.
    EXPECT_NE(unwrapped_summary(text.data()).find("2 failed (<0.1%): Unknown error (code 13) 1, Unknown error (code 200) 1;"),
              std::string::npos)
        << text.data();
}

std::string status_of(const read_counts &c, std::size_t width = static_cast<std::size_t>(-1))
{
    char buffer[512];
    report_text text(buffer, sizeof buffer);
    add_status_text(text, c, 3600, width);
    return {text.data(), text.size()};
}

TEST(status_text, every_field_where_there_is_room)
{
    read_counts c = example_read();
    EXPECT_EQ(status_of(c), "B: sectors 100-119  passes 5,210  failed 312 (6.0%)  5.00 passes/s  200.0 ms a pass, 812.3 "
                            "at most  C2 H1 S11-C3 H0 S12  failures 18:01:02 to 18:17:20");
    c.tries_known = true;
    c.soft = 7;
    c.device_timed = true;
    c.slow = 2;
    c.failed = 0;
    EXPECT_EQ(status_of(c), "B: sectors 100-119  passes 5,210  failed 0 (0.0%)  soft 7  slow 2  5.00 passes/s  200.0 ms a "
                            "pass, 812.3 at most  C2 H1 S11-C3 H0 S12");
}

// Whole fields go, in their order, until the line fits; never a part of one
// while another can go.
TEST(status_text, drops_whole_fields_in_order_until_it_fits)
{
    const std::string stages[] = {
        "B: sectors 100-119  passes 5,210  failed 312 (6.0%)  5.00 passes/s  200.0 ms a pass, 812.3 at most  "
        "C2 H1 S11-C3 H0 S12  failures 18:01:02 to 18:17:20",
        "B: sectors 100-119  passes 5,210  failed 312 (6.0%)  5.00 passes/s  200.0 ms a pass, 812.3 at most  "
        "C2 H1 S11-C3 H0 S12",
        "B: sectors 100-119  passes 5,210  failed 312 (6.0%)  5.00 passes/s  C2 H1 S11-C3 H0 S12",
        "B: sectors 100-119  passes 5,210  failed 312 (6.0%)  C2 H1 S11-C3 H0 S12",
        "B: sectors 100-119  passes 5,210  failed 312 (6.0%)",
    };
    read_counts c = example_read();
    for (const std::string &stage : stages) {
        EXPECT_EQ(status_of(c, stage.size()), stage);
        EXPECT_NE(status_of(c, stage.size() - 1), stage);
    }
    // Narrower than the fields that stay: only then is the end cut.
    EXPECT_EQ(status_of(c, 20), "B: sectors 100-119  ");
    // The run the line once cut in its place, on the terminal's 79 columns.
    c.first_sector = 1500;
    c.count = 10;
    c.shape = floppy_144;
    EXPECT_EQ(status_of(c, 79), "B: sectors 1500-1509  passes 5,210  failed 312 (6.0%)  C41 H1 S7-C41 H1 S16");
}

// Under --for the time gone and the time left are fields of their own: the
// time gone goes after the place, the time left last of all.
TEST(status_text, time_gone_and_left_under_a_time_limit_go_in_their_order)
{
    using namespace std::chrono_literals;
    read_counts c = example_read(); // 17 min 22 s from its first pass
    auto status = [&c](std::size_t width, std::chrono::nanoseconds limit) {
        char buffer[512];
        report_text text(buffer, sizeof buffer);
        add_status_text(text, c, 3600, width, limit);
        return std::string(text.data(), text.size());
    };
    const std::string counts = "B: sectors 100-119  passes 5,210  failed 312 (6.0%)";
    const std::string stages[] = {
        counts + "  gone 17 min 22 s  left 42 min 38 s  5.00 passes/s  200.0 ms a pass, 812.3 at most  "
                 "C2 H1 S11-C3 H0 S12  failures 18:01:02 to 18:17:20",
        counts + "  gone 17 min 22 s  left 42 min 38 s  5.00 passes/s  200.0 ms a pass, 812.3 at most  "
                 "C2 H1 S11-C3 H0 S12",
        counts + "  gone 17 min 22 s  left 42 min 38 s  5.00 passes/s  C2 H1 S11-C3 H0 S12",
        counts + "  gone 17 min 22 s  left 42 min 38 s  C2 H1 S11-C3 H0 S12",
        counts + "  gone 17 min 22 s  left 42 min 38 s",
        counts + "  left 42 min 38 s",
        counts,
    };
    for (const std::string &stage : stages) {
        EXPECT_EQ(status(stage.size(), 1h), stage);
        EXPECT_NE(status(stage.size() - 1, 1h), stage);
    }
    // A read past its limit (its last pass ends after it) has none left.
    EXPECT_NE(status(-1, 10min).find("  gone 10 min 0 s  left 0.0 s  "), std::string::npos) << status(-1, 10min);
    // No limit, no such fields.
    EXPECT_EQ(status(-1, 0ns).find("gone"), std::string::npos);
}

TEST(report_text, numbers_times_and_json)
{
    EXPECT_EQ(text_of([](report_text &t) { t.grouped(0).add(' ').grouped(999).add(' ').grouped(1000).add(' ').grouped(1234567); }),
              "0 999 1,000 1,234,567");
    EXPECT_EQ(text_of([](report_text &t) { t.decimal(60, 1).add(' ').decimal(5, 3).add(' ').decimal(7, 0); }),
              "6.0 0.005 7");
    EXPECT_EQ(text_of([](report_text &t) {
                  t.span(4200000000ns).add('|').span(59940000000ns).add('|').span(1042000000000ns).add('|').span(11100000000000ns);
              }),
              "4.2 s|59.9 s|17 min 22 s|3 h 05 min");
    // 2026-12-23 17:00:00.007 UTC in zones east and west of it, and across midnight.
    EXPECT_EQ(text_of([](report_text &x) { x.time_stamp(wall_at(1798045200LL * 1000000000 + 7000000), 3600); }),
              "2026-12-23T18:00:00.007+01:00");
    EXPECT_EQ(text_of([](report_text &x) { x.time_stamp(wall_at(1798045200LL * 1000000000 + 7000000), -(9 * 3600 + 1800)); }),
              "2026-12-23T07:30:00.007-09:30");
    EXPECT_EQ(text_of([](report_text &x) { x.time_stamp(wall_at(1798045200LL * 1000000000), 8 * 3600); }),
              "2026-12-24T01:00:00.000+08:00");
    EXPECT_EQ(text_of([](report_text &x) { x.clock_time(wall_at(1798045200LL * 1000000000), -18 * 3600); }), "23:00:00");
    EXPECT_EQ(text_of([](report_text &x) { x.json_string("a\"b\\c\n\x01\x7f\xc3\xa9"); }),
              "\"a\\\"b\\\\c\\u000a\\u0001\\u007f\xc3\xa9\"");
    // Bytes that are no UTF-8 (a path may hold any) still make valid JSON.
    EXPECT_EQ(text_of([](report_text &x) { x.json_string("\xff\xc3(\xe2\x82\xac\xed\xa0\x80\xf0\x9f\x92"); }),
              "\"\\ufffd\\ufffd(\xe2\x82\xac\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\"");
}

// One mean, three precisions: the status line cuts it to tenths of a ms,
// the summary rounds it to tenths, the log to the microsecond.
TEST(mean_pass_time, each_report_rounds_it_its_own_way)
{
    read_counts c = example_read();
    c.total_pass_time = static_cast<long long>(c.passes) * 200067891ns;
    EXPECT_EQ(c.mean_pass(), 200067891ns);
    char buffer[2048];
    report_text text(buffer, sizeof buffer);
    add_status_text(text, c, 0);
    EXPECT_NE(std::string(text.data()).find("  200.0 ms a pass"), std::string::npos) << text.data();
    text.clear();
    add_summary(text, c, 0);
    EXPECT_NE(std::string(text.data()).find("a pass 200.1 ms on average"), std::string::npos) << text.data();

    std::string path = "/tmp/cf_reports_mean." + std::to_string(getpid());
    unlink(path.c_str());
    ASSERT_EQ(open_log(path, no_drive_paths).why, "");
    log_heartbeat(c, 0);
    std::string log = read_file(path);
    unlink(path.c_str());
    EXPECT_NE(log.find("\"mean_ms\":200.068,"), std::string::npos) << log;

    c.passes = 0;
    EXPECT_EQ(c.mean_pass(), 0ns);
}

// The calendar at its edges: before 1970, leap days of 2000 and 2024, the
// century 2100 that has none, a zone that moves the date over a year's end,
// and both ends of what a 64-bit count of nanoseconds can hold.
struct calendar_case {
    const char *name;
    long long realtime_ns;
    long zone_offset_s;
    const char *time_stamp;
    const char *clock_time;
};

const calendar_case calendar_cases[] = {
    {"a_nanosecond_before_1970", -1, 0, "1969-12-31T23:59:59.999+00:00", "23:59:59"},
    {"before_1970_east_of_utc", -1, 3600, "1970-01-01T00:59:59.999+01:00", "00:59:59"},
    {"the_epoch_west_of_utc", 0, -(5 * 3600 + 1800), "1969-12-31T18:30:00.000-05:30", "18:30:00"},
    {"start_of_1900", -2208988800LL * 1000000000, 0, "1900-01-01T00:00:00.000+00:00", "00:00:00"},
    {"leap_day_2000", 951782400LL * 1000000000, 0, "2000-02-29T00:00:00.000+00:00", "00:00:00"},
    {"end_of_leap_day_2024", 1709251199999000000LL, 0, "2024-02-29T23:59:59.999+00:00", "23:59:59"},
    {"no_leap_day_in_2100", 4107542399999999999LL, 0, "2100-02-28T23:59:59.999+00:00", "23:59:59"},
    {"march_2100", 4107542400LL * 1000000000, 0, "2100-03-01T00:00:00.000+00:00", "00:00:00"},
    {"new_year_by_the_zone", 1798761599LL * 1000000000, 3600, "2027-01-01T00:59:59.000+01:00", "00:59:59"},
    {"earliest_time", INT64_MIN, 0, "1677-09-21T00:12:43.145+00:00", "00:12:43"},
    {"latest_time", INT64_MAX, 0, "2262-04-11T23:47:16.854+00:00", "23:47:16"},
};

class calendar : public testing::TestWithParam<calendar_case> {};

TEST_P(calendar, time_stamp_and_clock_time)
{
    const calendar_case &c = GetParam();
    char buffer[64];
    report_text text(buffer, sizeof buffer);
    EXPECT_STREQ(text.time_stamp(wall_at(c.realtime_ns), c.zone_offset_s).data(), c.time_stamp);
    text.clear();
    EXPECT_STREQ(text.clock_time(wall_at(c.realtime_ns), c.zone_offset_s).data(), c.clock_time);
}

INSTANTIATE_TEST_SUITE_P(cases, calendar, testing::ValuesIn(calendar_cases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(report_text, numbers_at_their_widest)
{
    EXPECT_EQ(text_of([](report_text &t) { t.number(UINT64_MAX).add(' ').grouped(UINT64_MAX); }),
              "18446744073709551615 18,446,744,073,709,551,615");
    EXPECT_EQ(text_of([](report_text &t) { t.decimal(UINT64_MAX, 19).add(' ').decimal(0, 3).add(' ').two_digits(123); }),
              "1.8446744073709551615 0.000 123");
}

TEST(report_text, stops_at_the_end_of_its_buffer)
{
    char buffer[8];
    report_text text(buffer, sizeof buffer);
    text.add("0123456789").grouped(12345);
    EXPECT_EQ(text.size(), 7u);
    EXPECT_STREQ(buffer, "0123456");
}

// --- the passes of a continuous read, through absolute_read ---

struct block_device_fake {
    std::deque<scripted_pass> passes; // what each pread answers
};

block_device_fake *block = nullptr;

int block_open(const char *, int flags)
{
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    return 100;
}
int block_close(int) { return 0; }
int block_fstat(int, struct stat *info)
{
    std::memset(info, 0, sizeof *info);
    info->st_mode = S_IFBLK | 0660;
    info->st_rdev = makedev(8, 16);
    return 0;
}
int block_stat(const char *, struct stat *)
{
    errno = ENOENT; // a whole disk: no partition entry in sysfs
    return -1;
}
int block_ioctl(int, unsigned long request, void *argument)
{
    if (request == BLKSSZGET) {
        *static_cast<int *>(argument) = 2048; // so the plain read path serves it
        return 0;
    }
    if (request == BLKGETSIZE64) {
        *static_cast<unsigned long long *>(argument) = 2880 * 512;
        return 0;
    }
    errno = ENOTTY;
    return -1;
}
ssize_t block_pread(int, void *, std::size_t length, off_t) { return static_cast<ssize_t>(length); }

// The read path tells the tries and the device's time of each pass, as the
// drivers' paths do.
pass_result scripted_read(std::uint8_t, std::uint16_t, std::uint16_t, void *)
{
    scripted_pass p = block->passes.front();
    block->passes.pop_front();
    read_outcome outcome{p.failed, p.failed ? dos::data_error : std::uint16_t{0}};
    return {outcome, p.tries, device_time(p)};
}

class counted_passes : public testing::Test {
protected:
    void SetUp() override
    {
        block = &fake_;
        device = {block_open, block_close, block_pread, block_ioctl, block_fstat, block_stat};
        pass_reader = scripted_read;
        drives().drives[1] = drive{};
        drives().drives[1].exists = true;
        drives().drives[1].path = "/dev/sdb";
    }
    void TearDown() override
    {
        drives().drives[1] = drive{};
        device = real_device_calls;
        pass_reader = read_pass;
        block = nullptr;
    }
    void read_continuously(std::uint16_t first, std::uint16_t count)
    {
        void *buffer = obtain_buffer(static_cast<std::uint16_t>(count * 512));
        while (!fake_.passes.empty())
            absolute_read(1, count, first, buffer);
        release_buffer(buffer);
    }
    block_device_fake fake_;
};

TEST_F(counted_passes, tries_and_device_times_from_the_read_path_become_soft_and_slow)
{
    fake_.passes = {{false, 0, 1, 5000}, {false, 0, 3, 5000}, {true, 0, 6, 5100}, {false, 0, 1, 15000},
                    {false, 0, 1, 5000}};
    read_continuously(18, 2);
    const read_counts *c = latest_read();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->drive_index, 1);
    EXPECT_EQ(c->first_sector, 18);
    EXPECT_EQ(c->count, 2);
    EXPECT_EQ(c->passes, 5u);
    EXPECT_EQ(c->failed, 1u);
    EXPECT_EQ(c->by_code[dos::data_error], 1u);
    EXPECT_EQ(c->soft, 1u);
    EXPECT_EQ(c->most_tries, 6);
    EXPECT_EQ(c->slow, 1u);
    EXPECT_EQ(c->shape.sectors, 18u); // the capacity of a 1.44 MB disk
}

TEST_F(counted_passes, a_path_that_tells_nothing_leaves_tries_unknown)
{
    fake_.passes = {{false, 0, -1, -1}, {false, 0, -1, -1}};
    read_continuously(0, 1);
    const read_counts *c = latest_read();
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->tries_known);
    EXPECT_EQ(c->soft, 0u);
    EXPECT_FALSE(c->device_timed);
}

TEST_F(counted_passes, passes_outside_a_continuous_read_are_not_counted)
{
    const read_counts *before = latest_read();
    std::uint64_t passes_before = before ? before->passes : 0;
    fake_.passes = {{false, 0, 1, -1}};
    char buffer[512];
    EXPECT_FALSE(absolute_read(1, 1, 0, buffer).failed);
    EXPECT_EQ(latest_read(), before);
    EXPECT_EQ(before ? before->passes : 0, passes_before);
}

// A continuous read with the log on, in a file of the test's own.
class logged_passes : public counted_passes {
protected:
    void SetUp() override
    {
        counted_passes::SetUp();
        char name[] = "/tmp/cf_reports_log_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        close(fd);
        path_ = name;
        ASSERT_EQ(open_log(path_, no_drive_paths).why, "");
    }
    void TearDown() override
    {
        stop_log_lines();
        unlink(path_.c_str());
        counted_passes::TearDown();
    }
    std::string path_;
};

monotonic_time fake_now{};
monotonic_time fake_clock() { return fake_now += 20s; }   // 20 s between the clock's readings
monotonic_time every_30_ms() { return fake_now += 15ms; } // read at the start and the end of a pass
monotonic_time every_second() { return fake_now += 500ms; }

TEST_F(logged_passes, a_line_for_each_change_and_the_soft_error)
{
    pass_clock = every_second;
    fake_.passes = {{false, 0, 1, -1}, {false, 0, 1, -1}, {false, 0, 2, -1}, {true, 0, 3, -1}, {true, 0, 3, -1}};
    read_continuously(0, 1);
    pass_clock = monotonic_clock::now;
    std::vector<log_event> log = read_log_events(path_);
    EXPECT_EQ(kinds_of(log), (std::vector<std::string>{"start", "outcome", "outcome", "outcome", "stop"}));
    std::vector<log_event> outcomes = events_of(log, "outcome");
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0]["pass"], 1);
    EXPECT_EQ(outcomes[0]["outcome"], "good");
    EXPECT_EQ(outcomes[1]["pass"], 3);
    EXPECT_EQ(outcomes[1]["outcome"], "soft");
    EXPECT_EQ(outcomes[2]["pass"], 4);
    EXPECT_EQ(outcomes[2]["outcome"], "failed");
    EXPECT_EQ(outcomes[2]["text"], "Data error");
    EXPECT_EQ(outcomes[2]["code"], dos::data_error);
    std::vector<log_event> stops = events_of(log, "stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_TRUE(stops[0]["time"].is_string()) << stops[0];
    EXPECT_EQ(stops[0]["by"], "key");
    EXPECT_EQ(stops[0]["passes"], 5);
    EXPECT_EQ(stops[0]["failed"], 2);
    EXPECT_EQ(stops[0]["soft"], 1);
}

// A clock that moves only when a pass or a stop says so: 200 ms a pass.
monotonic_time stepped_now{};
monotonic_time stepped_clock() { return stepped_now; }

// The program stopped for `length` on the pass clock, as the signal handlers note it.
void stopped_for(std::chrono::nanoseconds length)
{
    note_stop();
    stepped_now += length;
    note_continue();
}

// A pass of 200 ms; the third is stopped in its middle for 10 s.
int stepped_passes = 0;
pass_result pass_with_a_stop(std::uint8_t, std::uint16_t, std::uint16_t, void *)
{
    stepped_now += 100ms;
    if (++stepped_passes == 3)
        stopped_for(10000ms);
    stepped_now += 100ms;
    return {};
}

// Ctrl-Z in a pass and between two: no pass, no rate and no span has the stopped time in it.
TEST_F(counted_passes, time_stopped_is_left_out_of_pass_times_rate_and_span)
{
    std::string path = "/tmp/cf_reports_stopped." + std::to_string(getpid());
    unlink(path.c_str());
    ASSERT_EQ(open_log(path, no_drive_paths).why, "");
    pass_clock = stepped_clock;
    pass_reader = pass_with_a_stop;
    stopped_for(7000ms); // at the menu: of no read
    void *buffer = obtain_buffer(512);
    for (int pass = 1; pass <= 5; ++pass) {
        absolute_read(1, 1, 0, buffer);
        if (pass == 4)
            stopped_for(5000ms); // between two passes
    }
    release_buffer(buffer);
    pass_clock = monotonic_clock::now;
    std::string log = read_file(path);
    unlink(path.c_str());

    const read_counts *c = latest_read();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->passes, 5u);
    EXPECT_EQ(c->longest_pass, 200ms);
    EXPECT_EQ(c->mean_pass(), 200ms);
    EXPECT_EQ(c->span(), 1000ms);
    EXPECT_EQ(c->passes_per_s(1000), 5000u);
    EXPECT_NE(log.find("\"seconds\":1.000,\"passes_per_s\":5.000,\"mean_ms\":200.000,\"longest_ms\":200.000"),
              std::string::npos)
        << log;
    // Each stop of the read is a suspend and a resume line, in the order they came.
    EXPECT_EQ(count_of(log, "\"event\":\"suspend\""), 2u) << log;
    std::size_t first = log.find("\"event\":\"resume\"");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("\"passes\":2,\"stopped_ms\":10000.000}", first), std::string::npos) << log;
    EXPECT_NE(log.find("\"passes\":4,\"stopped_ms\":5000.000}", first), std::string::npos) << log;
    EXPECT_LT(log.find("\"stopped_ms\":10000.000"), log.find("\"stopped_ms\":5000.000"));
    EXPECT_LT(log.rfind("\"event\":\"resume\""), log.find("\"event\":\"stop\""));
}

// Passes 30 ms apart that change on every pass: the changes within 100 ms
// of a line are counted, and the first pass after them writes the outcome as
// it then stands, though it changed nothing itself.
TEST_F(logged_passes, changes_faster_than_ten_a_second_are_counted_into_the_next_line)
{
    pass_clock = every_30_ms;
    fake_.passes = {{false, 0, -1, -1}, {true, 0, -1, -1}, {false, 0, -1, -1}, {true, 0, -1, -1},
                    {true, 0, -1, -1},  {true, 0, -1, -1}, {true, 0, -1, -1}};
    read_continuously(0, 1);
    pass_clock = monotonic_clock::now;
    std::vector<log_event> log = read_log_events(path_);
    std::vector<log_event> outcomes = events_of(log, "outcome");
    ASSERT_EQ(outcomes.size(), 2u) << read_file(path_);
    EXPECT_EQ(outcomes[0]["pass"], 1);
    EXPECT_EQ(outcomes[0]["changes_since_last"], 1);
    EXPECT_EQ(outcomes[1]["pass"], 5); // 120 ms after the first line
    EXPECT_EQ(outcomes[1]["outcome"], "failed");
    EXPECT_EQ(outcomes[1]["changes_since_last"], 3);
    EXPECT_EQ(log.back()["changes"], 4);
    EXPECT_EQ(log.back()["changes_since_last"], 0);
}

TEST_F(logged_passes, heartbeat_each_minute_of_a_read_with_the_counts_so_far)
{
    pass_clock = fake_clock;
    for (int i = 0; i < 6; ++i)
        fake_.passes.push_back({i == 2, 0, -1, -1});
    read_continuously(0, 1);
    pass_clock = monotonic_clock::now;
    std::vector<log_event> log = read_log_events(path_);
    // The first pass begins at 20 s; the passes end at 40, 80, 120, 160, 200
    // and 240 s.  The minutes since the start (80, 140, 200 s) have passed at
    // the ends of passes 2, 4 and 5.
    std::vector<std::pair<int, int>> heartbeats; // passes, failed
    for (log_event &beat : events_of(log, "heartbeat"))
        heartbeats.emplace_back(beat["passes"].get<int>(), beat["failed"].get<int>());
    EXPECT_EQ(heartbeats, (std::vector<std::pair<int, int>>{{2, 0}, {4, 1}, {5, 1}}));
    // Every pass took 20 s, which the counts so far and at the end say.
    for (log_event &counts : log) {
        if (counts["event"] == "heartbeat" || counts["event"] == "stop") {
            EXPECT_EQ(counts["mean_ms"], 20000.0) << counts;
            EXPECT_EQ(counts["longest_ms"], 20000.0) << counts;
        }
    }
    // Times in milliseconds are written to the microsecond, whatever the value.
    EXPECT_NE(read_file(path_).find("\"mean_ms\":20000.000,\"longest_ms\":20000.000"), std::string::npos)
        << read_file(path_);
}

// The launcher's read stops at the first pass that reaches a limit, as a
// key stops it; Q waits only once the read has ended, or the read's drain
// of the keyboard would take it.  The clock says 20 s at each reading: the
// first pass begins at 20 s and pass n ends 40n - 20 s after it.
TEST_F(counted_passes, a_limit_stops_the_launchers_read_after_the_pass_that_reaches_it)
{
    struct limit_case {
        read_limits limits;
        std::size_t passes;
    };
    const limit_case cases[] = {{{0, 60s}, 2}, {{3, 3600s}, 3}, {{5, 100s}, 3}, {{1, 0s}, 1}};
    pass_clock = fake_clock;
    end_of_input_is_a_key(false); // whatever the test's standard input is, it gives no key
    for (const limit_case &c : cases) {
        watch_next_read(c.limits);
        fake_.passes.assign(10, {false, 0, 1, -1});
        void *buffer = obtain_buffer(512);
        std::size_t passes = 0;
        for (; !key_ready() && passes < 10; ++passes)
            absolute_read(1, 1, 0, buffer);
        EXPECT_EQ(passes, c.passes);
        ASSERT_TRUE(key_ready()) << "no key at the limit";
        next_key();
        EXPECT_FALSE(key_ready());
        release_buffer(buffer);
        ASSERT_TRUE(key_ready());
        EXPECT_EQ(next_key(), 'Q');
        EXPECT_EQ(launched_read_verdict(), 0);
    }
    // A read after the launcher's runs on.
    fake_.passes.assign(10, {true, 0, 1, -1});
    read_continuously(0, 1);
    EXPECT_EQ(latest_read()->passes, 10u);
    EXPECT_EQ(launched_read_verdict(), 0);
    EXPECT_FALSE(key_ready());
    end_of_input_is_a_key(true);
    pass_clock = monotonic_clock::now;
}

TEST_F(logged_passes, start_line_describes_the_run_and_every_line_has_t)
{
    char program[] = "cf", option[] = "--log", name[] = "a \"b\"\xff";
    char *argv[] = {program, option, name};
    ASSERT_EQ(describe_run({"9.9", 3, argv, {1440, 2880}, 4}).why, "");
    fake_.passes = {{false, 0, 1, -1}};
    read_continuously(0, 1);
    // An argument too long for the line is cut inside its string, marked.
    std::string long_argument(8192, 'x');
    char *too_long[] = {program, long_argument.data()};
    ASSERT_EQ(describe_run({"9.9", 2, too_long, {1224, 2391}, 0}).why, "");
    fake_.passes = {{false, 0, 1, -1}};
    read_continuously(0, 1);
    ASSERT_EQ(describe_run({"9.9", 1, argv, {1224, 2391}, 0}).why, "");
    fake_.passes = {{false, 0, 1, -1}};
    read_continuously(0, 1);

    std::vector<log_event> starts = events_of(read_log_events(path_), "start");
    ASSERT_EQ(starts.size(), 3u);
    std::string cut = starts[1]["command_line"][1];
    EXPECT_LT(cut.size(), 1024u);
    EXPECT_EQ(cut.substr(cut.size() - 8), "...[cut]");
    starts.erase(starts.begin() + 1);
    EXPECT_EQ(starts[0]["version"], 3);
    EXPECT_EQ(starts[0]["cf_version"], "9.9");
    // A byte that is no UTF-8 stands as U+FFFD.
    EXPECT_EQ(starts[0]["command_line"], (log_event{"cf", "--log", "a \"b\"\xef\xbf\xbd"}));
    EXPECT_EQ(starts[0]["disk_types"], (log_event{1440, 2880}));
    EXPECT_EQ(starts[0]["retries"], 4);
    EXPECT_EQ(starts[1]["command_line"], (log_event{"cf"}));
    EXPECT_EQ(starts[1]["disk_types"], (log_event{1224, 2391}));
    EXPECT_TRUE(starts[1]["retries"].is_null());
    EXPECT_EQ(starts[1]["drive"], "B"); // and the rest of the line as before
    for (const log_event &line : read_log_events(path_))
        EXPECT_TRUE(line["t"].is_number()) << line;
}

} // namespace
