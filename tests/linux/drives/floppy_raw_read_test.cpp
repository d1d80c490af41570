// The floppy controller's raw READ DATA on the fake controller, a disk changed
// for one of another format on both floppy paths, and each letter read in the
// format of its node.
#include "device_fake.h"
#include "drives/drive_geometry.h"
#include "drives/floppy.h"
#include "reports/pass_counts.h"
#include "reports/read_reports.h"
#include "platform/shared/dos_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <linux/fd.h>
#include <linux/fdreg.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace drive_fakes;

// --- the controller's raw commands ---------------------------------------

class raw_drive : public real_drive {
protected:
    void SetUp() override
    {
        real_drive::SetUp();
        devices_.raw_commands = true;
        use({"/dev/fd0", "/dev/sdb"});
    }
};

TEST_F(raw_drive, reads_exactly_the_run_one_command_per_track)
{
    // 1.44 MB: sectors 30-39 are C0 H1 S13-18 and C1 H0 S1-4.
    EXPECT_FALSE(pass(0, 30, 10).failed);
    ASSERT_EQ(devices_.raw_cmds.size(), 2u);
    const floppy_raw_cmd &a = devices_.raw_cmds[0], &b = devices_.raw_cmds[1];
    std::vector<int> first(a.cmd, a.cmd + a.cmd_count), second(b.cmd, b.cmd + b.cmd_count);
    EXPECT_EQ(first, (std::vector<int>{FD_READ & 0x7F, 4, 0, 1, 13, 2, 18, 0x1B, 0xFF}));
    EXPECT_EQ(second, (std::vector<int>{FD_READ & 0x7F, 0, 1, 0, 1, 2, 4, 0x1B, 0xFF}));
    EXPECT_EQ(a.length, 6 * 512); // the run's bytes on that track
    EXPECT_EQ(b.length, 4 * 512);
    EXPECT_TRUE(a.flags & FD_RAW_READ);
    EXPECT_TRUE(a.flags & FD_RAW_SOFTFAILURE);
    EXPECT_EQ(a.track, 0);
    EXPECT_EQ(b.track, 1);
    EXPECT_EQ(static_cast<char *>(b.data) - static_cast<char *>(a.data), 6 * 512);
    // Nothing through the driver's own path, no flush needed.
    EXPECT_EQ(devices_.disk_reads + devices_.buffer_reads, 0);
    EXPECT_EQ(tries(), 1);
}

struct status_case {
    raw_answer answer;
    std::uint16_t code; // controller status in the high byte, DOS code in the low
};

class raw_status : public raw_drive, public testing::WithParamInterface<status_case> {};

TEST_P(raw_status, names_the_failure_as_dos_does)
{
    devices_.raw = {GetParam().answer, GetParam().answer, GetParam().answer, GetParam().answer};
    read_outcome outcome = pass(0);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.code, GetParam().code) << std::hex << outcome.code;
}

INSTANTIATE_TEST_SUITE_P(
    cases, raw_status,
    testing::Values(status_case{{0x40, 0x01, 0x01}, 0x0200 | dos::general_failure},  // missing address mark
                    status_case{{0x40, 0x20, 0x20}, 0x1000 | dos::data_error},       // CRC
                    status_case{{0x40, 0x10, 0x00}, 0x0800 | dos::data_error},       // overrun
                    status_case{{0x40, 0x04, 0x00}, 0x0400 | dos::sector_not_found}, // no data
                    status_case{{0x40, 0x80, 0x00, 0, 0, false}, 0x0400 | dos::sector_not_found}, // end of cylinder short of the run
                    status_case{{0x40, 0x02, 0x00}, 0x0300 | dos::write_protect},    // not writable
                    status_case{{0x80, 0x00, 0x00}, 0x2000 | dos::general_failure},  // invalid command: the controller failed
                    status_case{{0x40, 0, 0, FD_RAW_HARDFAILURE}, 0x8000 | dos::not_ready}, // timed out
                    status_case{{0x40, 0, 0, FD_RAW_DISK_CHANGE}, 0x8000 | dos::not_ready}, // change line on: no disk
                    status_case{{0x40, 0, 0, 0, EIO}, 0x8000 | dos::not_ready}));           // nothing answered

TEST_F(raw_drive, tries_a_failing_read_four_times_or_as_often_as_asked)
{
    raw_answer bad{0x40, 0x20, 0x20};
    for (int retries : {0, 1, 3}) {
        use({"/dev/fd0"}, retries);
        devices_.raw_cmds.clear();
        devices_.raw = std::deque<raw_answer>(8, bad);
        EXPECT_EQ(pass(0).code & 0xFF, dos::data_error);
        std::size_t expected = retries ? static_cast<std::size_t>(retries) : 4;
        EXPECT_EQ(devices_.raw_cmds.size(), expected) << retries;
        EXPECT_EQ(tries(), static_cast<int>(expected));
        // The driver's own setting is not the raw path's business.
        EXPECT_EQ(count(devices_.log, "FDSETMAXERRS 0 0"), 0u);
    }
    devices_.raw = {bad, {}};
    EXPECT_FALSE(pass(0).failed);
    EXPECT_EQ(tries(), 2); // read at the second try: a soft error
}

// The reply's C/H/R names the sector the controller stopped at, for free;
// without it the DMA residue counts the sectors read; a run past the end of
// the disk names the first sector it does not have.
TEST_F(raw_drive, a_failed_pass_names_its_first_failing_sector)
{
    // 1.44 MB: sectors 30-39 are C0 H1 S13-18 and C1 H0 S1-4.
    raw_answer crc_at_s3{0x40, 0x20, 0x20, 0, 0, false, 3};
    devices_.raw = {{}, crc_at_s3, crc_at_s3, crc_at_s3, crc_at_s3};
    EXPECT_EQ(pass(0, 30, 10).code & 0xFF, dos::data_error);
    EXPECT_EQ(last_.first_failed_sector, 38);
    raw_answer crc_without_reply{0x40, 0x20, 0x20, 0, 0, false};
    devices_.raw = {crc_without_reply, crc_without_reply, crc_without_reply, crc_without_reply};
    pass(0, 30, 10);
    EXPECT_EQ(last_.first_failed_sector, 30); // the residue: nothing of the track came in
    devices_.raw = {};
    EXPECT_EQ(pass(0, 2875, 10).code & 0xFF, dos::sector_not_found);
    EXPECT_EQ(last_.first_failed_sector, 2880);
    devices_.raw = {{0x40, 0, 0, FD_RAW_HARDFAILURE, 0, false, 1}};
    EXPECT_EQ(pass(0, 0, 1).code & 0xFF, dos::not_ready);
    EXPECT_EQ(last_.first_failed_sector, -1); // nothing answered: no sector failed
}

TEST_F(raw_drive, a_drive_that_does_not_answer_is_tried_once_and_the_controller_reset)
{
    devices_.raw = {{0x40, 0, 0, 0, EIO}};
    EXPECT_EQ(pass(0).code, 0x8000 | dos::not_ready);
    EXPECT_EQ(devices_.raw_cmds.size(), 1u);
    EXPECT_EQ(devices_.resets, 1);
    EXPECT_FALSE(pass(0).failed);
}

TEST_F(raw_drive, an_empty_drive_is_not_ready_until_a_disk_is_in)
{
    devices_.disk_in = false;
    use({"/dev/fd0"});
    EXPECT_EQ(pass(0).code & 0xFF, dos::not_ready);
    devices_.disk_in = true;
    EXPECT_FALSE(pass(0).failed);
    devices_.format_known = false;
    devices_.detected = false;
    use({"/dev/fd0"});
    EXPECT_EQ(pass(0).code, dos::unknown_media);
}

TEST_F(raw_drive, a_fixed_format_node_gives_the_geometry_and_the_auto_node_the_commands)
{
    devices_.disk_format = 4;
    use({"/dev/fd0u720"});
    EXPECT_FALSE(pass(0, 9, 3).failed);
    ASSERT_EQ(devices_.raw_cmds.size(), 1u);
    const floppy_raw_cmd &c = devices_.raw_cmds[0];
    // 720 KB: sector 9 is C0 H1 S1, at 250 kbit/s.
    EXPECT_EQ((std::vector<int>(c.cmd + 1, c.cmd + 7)), (std::vector<int>{4, 0, 1, 1, 2, 3}));
    EXPECT_EQ(c.rate, 0x02);
    // The fixed node was closed before the auto node was opened (else: EBUSY).
    EXPECT_EQ(devices_.files.size(), 1u);
}

// The geometry of a fixed-format node needs no read: the counts have it, and
// so the place of the run, though every pass fails before any sector.
TEST_F(raw_drive, a_fixed_format_node_places_the_run_though_every_pass_fails)
{
    for (const char *node : {"/dev/fd0u720", "/dev/fd0"}) {
        SCOPED_TRACE(node);
        devices_.disk_format = 4;
        use({node});
        devices_.raw = std::deque<raw_answer>(16, raw_answer{0x40, 0x20, 0x20});
        release_buffer(buffer_); // a continuous read of its own for each node
        buffer_ = obtain_buffer(512 * 100);
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(absolute_read(0, 4, 9, buffer_).failed);
        const linux_layer::read_counts *counts = linux_layer::latest_read();
        ASSERT_NE(counts, nullptr);
        EXPECT_EQ(counts->passes, 2u);
        // The auto-detecting node has no format of its own until a read finds it.
        bool fixed = std::string(node) != "/dev/fd0";
        EXPECT_EQ(counts->shape.known(), fixed);
        if (fixed) {
            EXPECT_EQ((std::vector<unsigned>{counts->shape.cylinders, counts->shape.heads, counts->shape.sectors}),
                      (std::vector<unsigned>{80, 2, 9}));
        }
    }
}

TEST_F(raw_drive, a_kernel_without_raw_commands_reads_the_drivers_way)
{
    devices_.raw_commands = false;
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0).failed);
    EXPECT_EQ(devices_.disk_reads, 1);
}

// --- a disk changed for one of another format, on both paths ------------

struct swap_case {
    const char *name;
    bool raw;
    unsigned from, to; // the driver's format numbers
    // The driver sees the change at its next look; else the change line was
    // cleared before it looked (a step of the head with the new disk in) and
    // it keeps the old format as if nothing happened.
    bool seen = true;
    std::uint16_t first = 9; // the run: three sectors from here
};

class disk_swap : public real_drive, public testing::WithParamInterface<swap_case> {};

TEST_P(disk_swap, shows_once_as_not_ready_and_then_reads_in_the_new_format)
{
    const swap_case &c = GetParam();
    devices_.raw_commands = c.raw;
    devices_.disk_format = c.from;
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0, c.first, 3).failed);
    EXPECT_FALSE(pass(0, c.first, 3).failed);
    // Swapped with no pass between that found the drive empty.
    if (c.seen)
        devices_.swapped_for = c.to;
    else
        devices_.disk_format = c.to;
    unsigned sectors = driver_format(c.to).size;
    devices_.disk_sectors = sectors;
    EXPECT_EQ(pass(0, c.first, 3).code & 0xFF, dos::not_ready);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pass(0, c.first, 3).failed) << i;
    // The new disk's own end.
    EXPECT_FALSE(pass(0, static_cast<std::uint16_t>(sectors - 2), 2).failed);
    EXPECT_EQ(pass(0, static_cast<std::uint16_t>(sectors), 1).code & 0xFF, dos::sector_not_found);
    if (c.raw) {
        ASSERT_FALSE(devices_.raw_cmds.empty());
        EXPECT_EQ(devices_.raw_cmds.back().rate, driver_format(c.to).rate & 0x43);
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, disk_swap,
    testing::Values(swap_case{"raw_1440_for_720", true, 7, 4}, swap_case{"raw_720_for_1440", true, 4, 7},
                    // The same data rate: the old format reads the new disk, at the wrong sectors.
                    swap_case{"raw_1440_for_1200", true, 7, 2},
                    // Unseen: the old format's data rate finds no address mark on the new disk.
                    swap_case{"raw_1440_for_720_unseen", true, 7, 4, false},
                    swap_case{"raw_720_for_1440_unseen", true, 4, 7, false},
                    // Unseen at the same data rate: the new disk's track lacks the sectors asked for.
                    swap_case{"raw_1440_for_1200_unseen", true, 7, 2, false, 15},
                    swap_case{"driver_1440_for_720", false, 7, 4}, swap_case{"driver_720_for_1440", false, 4, 7}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(raw_drive, a_track_without_address_marks_on_the_same_disk_fails_in_the_format_it_has)
{
    devices_.disk_format = 4;
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0, 9, 3).failed);
    // No address mark on the track in any try: the driver detects the format
    // again, finds the same, and the pass fails as the track does.
    devices_.raw.assign(4, raw_answer{0x40, 0x01, 0x00}); // cf's tries, as MS-DOS's
    EXPECT_EQ(pass(0, 9, 3).code, 0x0200 | dos::general_failure);
    EXPECT_TRUE(devices_.raw.empty());
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 1u);
    devices_.raw_cmds.clear();
    EXPECT_FALSE(pass(0, 9, 3).failed);
    ASSERT_EQ(devices_.raw_cmds.size(), 1u);
    EXPECT_EQ(devices_.raw_cmds[0].rate, 0x02); // still 720 KB's
}

TEST_F(raw_drive, a_worn_track_has_the_format_looked_at_once_a_row_of_failures_and_never_mid_run)
{
    devices_.disk_format = 4;
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0, 9, 3).failed);
    // A row of failing passes looks at the format once, in the first.
    for (int i = 0; i < 3; ++i) {
        devices_.raw.assign(4, raw_answer{0x40, 0x01, 0x00});
        EXPECT_EQ(pass(0, 9, 3).code, 0x0200 | dos::general_failure) << i;
    }
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 1u);
    // After a pass that read, the next row looks once more.
    EXPECT_FALSE(pass(0, 9, 3).failed);
    devices_.raw.assign(4, raw_answer{0x40, 0x01, 0x00});
    EXPECT_EQ(pass(0, 9, 3).code, 0x0200 | dos::general_failure);
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 2u);
    EXPECT_FALSE(pass(0, 9, 3).failed);
    // A sector missing after others of the pass read proves the format: no look.
    raw_answer mid_track{0x40, 0x01, 0x00};
    mid_track.stopped_at = 2; // sector 1 of the track asked (R 1) read, R 2 did not
    devices_.raw.assign(4, mid_track);
    EXPECT_EQ(pass(0, 0, 3).code, 0x0200 | dos::general_failure);
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 2u);
    // A failure on the run's second track, after its first read, likewise.
    devices_.raw = {raw_answer{}};
    devices_.raw.insert(devices_.raw.end(), 4, raw_answer{0x40, 0x01, 0x00});
    EXPECT_EQ(pass(0, 8, 3).code, 0x0200 | dos::general_failure);
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 2u);
}

TEST_F(raw_drive, a_sector_0_the_look_cannot_read_leaves_the_run_in_its_format)
{
    devices_.disk_format = 4;
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0, 9, 3).failed);
    devices_.format_known = false; // the driver can no longer detect it from sector 0
    devices_.raw.assign(4, raw_answer{0x40, 0x01, 0x00});
    EXPECT_EQ(pass(0, 9, 3).code, 0x0200 | dos::general_failure);
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 1u);
    // The next passes read the run in the format they had, as before the look.
    devices_.raw_cmds.clear();
    EXPECT_FALSE(pass(0, 9, 3).failed);
    ASSERT_EQ(devices_.raw_cmds.size(), 1u);
    EXPECT_EQ(devices_.raw_cmds[0].rate, 0x02);
}

TEST_F(raw_drive, a_format_set_by_hand_is_kept_when_a_track_shows_no_address_mark)
{
    devices_.disk_format = 4;
    devices_.keep_data = -1; // FDDEFPRM: the driver keeps it across changes
    use({"/dev/fd0"});
    EXPECT_FALSE(pass(0, 9, 3).failed);
    devices_.disk_format = 7;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(pass(0, 9, 3).code, 0x0200 | dos::general_failure) << i;
    EXPECT_EQ(count(devices_.log, "FDCLRPRM"), 0u);
}

// --- each letter in its node's format ------------------------------------

struct letter_format_case {
    const char *name;
    bool raw;
};

class letter_format : public real_drive, public testing::WithParamInterface<letter_format_case> {};

TEST_P(letter_format, places_every_letter_in_the_format_of_its_node)
{
    devices_.raw_commands = GetParam().raw;
    devices_.disk_format = 4; // a 720 KB disk
    // A: detects it, B: is the 720 KB node, C: the 1.44 MB node.
    use({"/dev/fd0", "/dev/fd0u720", "/dev/fd0u1440"});
    struct row {
        std::uint8_t letter;
        std::uint32_t sectors; // a track
    };
    for (row r : {row{1, 9}, row{2, 18}, row{0, 9}, row{2, 18}, row{1, 9}}) {
        pass(r.letter); // whatever C: reads: its format stays its node's
        // The reports ask right after a pass of the letter; a fixed node's format is known at any time.
        for (std::uint8_t letter : {r.letter, std::uint8_t{1}, std::uint8_t{2}}) {
            linux_layer::geometry g = linux_layer::geometry_of(linux_layer::drives().drives[letter]);
            std::uint32_t expected = letter == 2 ? 18 : 9;
            EXPECT_EQ(g.cylinders, 80u) << int(letter) << " after " << int(r.letter);
            EXPECT_EQ(g.sectors, expected) << int(letter) << " after " << int(r.letter);
        }
    }
    if (GetParam().raw) {
        devices_.raw_cmds.clear();
        EXPECT_FALSE(pass(1, 9, 1).failed);
        ASSERT_EQ(devices_.raw_cmds.size(), 1u);
        EXPECT_EQ(devices_.raw_cmds[0].rate, 0x02); // B: at 720 KB's data rate: C0 H1 S1
        EXPECT_EQ((std::vector<int>(devices_.raw_cmds[0].cmd + 2, devices_.raw_cmds[0].cmd + 5)),
                  (std::vector<int>{0, 1, 1}));
        EXPECT_EQ(pass(2, 9, 1).code, 0x020C); // C: at 1.44 MB's: no address mark
    }
}

INSTANTIATE_TEST_SUITE_P(modules, letter_format,
                         testing::Values(letter_format_case{"raw", true}, letter_format_case{"driver", false}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
