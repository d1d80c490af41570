// The scan's reads on the fake floppy controller and the fake USB disk: a
// track a read on both floppy paths, retries told sector by sector, a Read
// fault of the disk read on, a disk taken out told as a change, and SCSI
// reads past 2^32 blocks whose sense names the failing one.
#include "device_fake.h"
#include "drives/scan_read.h"
#include "platform/shared/dos_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <linux/fd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace drive_fakes;
using linux_layer::scan_read_end;
using linux_layer::sector_verdict;

// Fixture for the scan's reads against the fake devices. A test opens drive 0 with open_for_scan,
// scripts what the fake answers, calls read(), then inspects verdict_ and code_, where index i
// stands for sector first + i.
class scanned_drive : public real_drive {
protected:
    void SetUp() override
    {
        real_drive::SetUp();
        // Room for 128 sectors of 512 bytes, 65536 in all, aligned to 4096. A read() with a larger
        // count would overrun it, so raise this size before adding a longer read. aligned_alloc
        // wants a size that is a multiple of the alignment, which this is (16 * 4096).
        memory_.reset(static_cast<char *>(std::aligned_alloc(4096, 128 * 512)));
    }

    // One scan read of `count` sectors from `first` of drive `letter` (0 is A:).
    scan_read_end read(std::uint8_t letter, std::uint64_t first, std::uint32_t count)
    {
        // Both arrays are reset and sized before their pointers are handed over, so a verdict left
        // from an earlier read in the same test cannot pass for a new one.
        verdict_.assign(count, sector_verdict::unjudged);
        code_.assign(count, 0);
        return linux_layer::scan_read(letter, first, count, 0, memory_.get(), {verdict_.data(), code_.data()}).end;
    }

    std::vector<sector_verdict> all(sector_verdict v, std::size_t n) const { return std::vector<sector_verdict>(n, v); }

    // Memory from aligned_alloc must go back through free; unique_ptr's default delete would be
    // undefined behaviour.
    struct freer {
        void operator()(char *p) const { std::free(p); }
    };
    std::unique_ptr<char, freer> memory_;
    std::vector<sector_verdict> verdict_;
    std::vector<std::uint16_t> code_;
};

// --- raw commands --------------------------------------------------------

class scanned_raw_drive : public scanned_drive {
protected:
    void SetUp() override
    {
        scanned_drive::SetUp();
        devices_.raw_commands = true;
        use({"/dev/fd0"});
    }
};

TEST_F(scanned_raw_drive, a_pass_over_a_1440_kb_disk_is_one_read_data_a_track)
{
    linux_layer::scan_opening opening = linux_layer::open_for_scan(0);
    ASSERT_FALSE(opening.trouble) << opening.trouble.why;
    EXPECT_EQ(opening.medium.sectors, 2880u);
    EXPECT_EQ(opening.medium.shape.cylinders, 80u);
    EXPECT_EQ(opening.medium.shape.heads, 2u);
    EXPECT_EQ(opening.medium.shape.sectors, 18u);
    // Drops whatever the open sent, so that the count below covers the pass alone.
    devices_.raw_cmds.clear();
    // 80 cylinders by 2 heads make 160 tracks of 18 sectors; the last begins at 159 * 18 = 2862
    // and ends at sector 2879.
    for (std::uint64_t track = 0; track < 160; ++track) {
        ASSERT_EQ(read(0, track * 18, 18), scan_read_end::judged) << track;
        ASSERT_EQ(verdict_, all(sector_verdict::first_try, 18)) << track;
    }
    EXPECT_EQ(devices_.raw_cmds.size(), 160u);
    // Bit 0x80 of the READ DATA command byte is the controller's multi-track flag, which would let
    // a read run on to the other head.
    for (const floppy_raw_cmd &cmd : devices_.raw_cmds)
        EXPECT_EQ(cmd.cmd[0] & 0x80, 0) << "no multi-track read";
}

TEST_F(scanned_raw_drive, a_sector_a_failed_try_named_is_soft_the_others_first_try)
{
    ASSERT_FALSE(linux_layer::open_for_scan(0).trouble);
    struct row {
        std::deque<raw_answer> answers;
        std::vector<int> soft; // 0-based on the track
        bool unknown;          // a failed try named none
    };
    // The last field is the sector as the controller counts it, from 1, so crc_at_5 is expected at
    // index 4 of the verdicts. The unnamed answer differs in its flag and gives no sector.
    const raw_answer crc_at_5{0x40, 0x20, 0x20, 0, 0, false, 5}, crc_at_9{0x40, 0x20, 0x20, 0, 0, false, 9},
        crc_unnamed{0x40, 0x20, 0x20, 0, 0, true, 0};
    for (const row &r : {row{{crc_at_5}, {4}, false}, row{{crc_at_5, crc_at_9}, {4, 8}, false},
                         row{{crc_unnamed}, {}, true}}) {
        devices_.raw = r.answers;
        // Sector 36 is the start of a track (2 * 18), so an index into the verdicts is also the
        // 0-based place on the track.
        ASSERT_EQ(read(0, 36, 18), scan_read_end::judged);
        // A failed try that named no sector could have been any of the 18, so the whole track is
        // expected as tries_unknown instead of first_try.
        std::vector<sector_verdict> expected = all(r.unknown ? sector_verdict::tries_unknown : sector_verdict::first_try, 18);
        for (int s : r.soft)
            expected[static_cast<std::size_t>(s)] = sector_verdict::soft;
        EXPECT_EQ(verdict_, expected) << r.answers.size();
    }
}

TEST_F(scanned_raw_drive, a_sector_that_fails_every_try_fails_alone)
{
    ASSERT_FALSE(linux_layer::open_for_scan(0).trouble);
    const raw_answer crc_at_7{0x40, 0x20, 0x20, 0, 0, false, 7};
    devices_.raw = {crc_at_7, crc_at_7, crc_at_7, crc_at_7}; // every try of the track
    ASSERT_EQ(read(0, 0, 18), scan_read_end::judged);
    // Comparing the two booleans checks both directions: index 6 (sector 7) must have failed, and
    // no other index may have.
    for (std::size_t i = 0; i < 18; ++i)
        EXPECT_EQ(verdict_[i] == sector_verdict::failed, i == 6) << i;
    // The whole word is compared, so the 0x1000 bit must stand beside the DOS code here; the tests
    // without raw commands expect the bare code.
    EXPECT_EQ(code_[6], 0x1000 | dos::data_error);
}

TEST_F(scanned_raw_drive, a_disk_taken_out_is_a_change_of_medium)
{
    ASSERT_FALSE(linux_layer::open_for_scan(0).trouble);
    // The disk goes after a good open, which makes this a change; a drive already empty at the
    // open is told as not ready instead.
    devices_.disk_in = false;
    EXPECT_EQ(read(0, 0, 18), scan_read_end::medium_changed);
}

// --- the driver's own path -----------------------------------------------

TEST_F(scanned_drive, an_empty_drive_is_not_ready_at_the_open)
{
    devices_.disk_in = false;
    linux_layer::scan_opening opening = linux_layer::open_for_scan(0);
    EXPECT_TRUE(opening.trouble);
    EXPECT_TRUE(opening.not_ready);
}

TEST_F(scanned_drive, every_track_read_flushes_the_track_buffer_first)
{
    ASSERT_FALSE(linux_layer::open_for_scan(0).trouble);
    devices_.log.clear();
    // The same track is read three times on purpose: without a flush before each read, a repeat
    // could be answered from the buffer and say nothing about the disk.
    for (int pass = 0; pass < 3; ++pass)
        ASSERT_EQ(read(0, 18, 18), scan_read_end::judged);
    EXPECT_EQ(count(devices_.log, "FDFLUSH"), 3u);
    EXPECT_EQ(devices_.disk_reads, 3);
    EXPECT_EQ(devices_.buffer_reads, 0);
    EXPECT_EQ(verdict_, all(sector_verdict::first_try, 18));
}

TEST_F(scanned_drive, a_read_fault_with_the_disk_in_place_is_read_on_and_a_disk_taken_out_is_a_change)
{
    ASSERT_FALSE(linux_layer::open_for_scan(0).trouble);
    // The track, then halves down to the failing sector 5: 0-17, 0-8, 0-3,
    // 4-8, 4-5, 4, 5, 6-8, 9-17.
    devices_.read_errors = {EIO, EIO, 0, EIO, EIO, 0, EIO, 0, 0};
    // The scripted errors are used up in read order, so this depends on the walk taking the lower
    // half first and rounding it down: 9 sectors split into 4 and 5, and 5 into 2 and 3. One read
    // more or less would shift the errors on to other sectors.
    ASSERT_EQ(read(0, 0, 18), scan_read_end::judged);
    for (std::size_t i = 0; i < 18; ++i)
        EXPECT_EQ(verdict_[i] == sector_verdict::failed, i == 5) << i;
    EXPECT_EQ(code_[5], dos::read_fault);
    // The same EIO as before; the missing disk alone turns it from a fault of the sectors into a
    // change of medium.
    devices_.read_errors = {EIO};
    devices_.disk_in = false;
    EXPECT_EQ(read(0, 0, 18), scan_read_end::medium_changed);
}

TEST_F(scanned_drive, a_run_past_the_end_of_the_disk_names_each_missing_sector)
{
    ASSERT_FALSE(linux_layer::open_for_scan(0).trouble);
    // Shrunk after the open, so the scan still goes by 2880 sectors. The run starts at 1430, so
    // its first missing sector, 1440, is index 10.
    devices_.disk_sectors = 1440; // a 720 KB disk read as 1.44 MB
    ASSERT_EQ(read(0, 1430, 18), scan_read_end::judged);
    for (std::size_t i = 0; i < 18; ++i) {
        EXPECT_EQ(verdict_[i] == sector_verdict::failed, i >= 10) << i;
        if (i >= 10) {
            EXPECT_EQ(code_[i], dos::sector_not_found) << i;
        }
    }
}

TEST_F(scanned_drive, with_per_sector_a_read_fault_with_the_disk_in_place_reads_on)
{
    linux_layer::drive_settings settings = naming({"/dev/fd0"});
    settings.per_sector = true;
    set_up(settings);
    // Here the retry goes sector by sector and not by halves: the run of 4 fails, then sectors 0
    // to 3 answer 0, EIO, 0, 0, which leaves sector 1 as the failed one.
    devices_.read_errors = {EIO, 0, EIO, 0, 0}; // the run, then each sector
    EXPECT_EQ(pass(0, 0, 4).code, dos::read_fault);
    const linux_layer::sector_verdicts *each = last_.sectors();
    ASSERT_NE(each, nullptr);
    ASSERT_EQ(each->count, 4);
    EXPECT_EQ(each->verdict[0], sector_verdict::first_try);
    EXPECT_EQ(each->verdict[1], sector_verdict::failed);
    EXPECT_EQ(each->code[1], dos::read_fault);
    EXPECT_EQ(each->verdict[2], sector_verdict::first_try);
    EXPECT_EQ(each->verdict[3], sector_verdict::first_try);
    EXPECT_EQ(last_.first_failed_sector, 1);
    // A disk taken out during the read is no verdict on its sectors.
    devices_.read_errors = {EIO};
    devices_.disk_in = false;
    // This path reports an absent disk as not_ready, where the scan's read reports medium_changed.
    EXPECT_EQ(pass(0, 0, 4).code, dos::not_ready);
    EXPECT_EQ(last_.sectors()->verdict[0], sector_verdict::unjudged);
}

// --- SCSI ----------------------------------------------------------------

class scanned_usb_disk : public scanned_drive {
protected:
    void SetUp() override
    {
        scanned_drive::SetUp();
        // That is 6442450944 blocks, more than the 32-bit block address of READ(10) can reach.
        devices_.disk_bytes = 3ull << 40; // 3 TiB: 512-byte blocks past 2^32
        devices_.sysfs["/sys/dev/block/8:16/device/wwid"] = "naa.5000c500a1b2c3d4\n";
        use({"/dev/sdb"});
    }
};

TEST_F(scanned_usb_disk, learns_its_size_and_serial)
{
    linux_layer::scan_opening opening = linux_layer::open_for_scan(0);
    ASSERT_FALSE(opening.trouble) << opening.trouble.why;
    EXPECT_EQ(opening.medium.sectors, (3ull << 40) / 512);
    EXPECT_EQ(opening.medium.serial, "naa.5000c500a1b2c3d4");
    EXPECT_FALSE(opening.medium.shape.known());
}

TEST_F(scanned_usb_disk, past_2_to_the_32_reads_with_read_16_and_names_the_failing_block)
{
    ASSERT_FALSE(linux_layer::open_for_scan(0).trouble);
    // Were the number cut to 32 bits, the read would land on sector 1000 and miss the bad block.
    const std::uint64_t far = (1ull << 32) + 1000;
    devices_.bad_blocks = {far + 70};
    // Descriptor-format sense carries a 64-bit block address; the fixed format's 32-bit field
    // could not name this one.
    devices_.named = named_by::descriptor_format;
    devices_.cdbs.clear();
    ASSERT_EQ(read(0, far, 128), scan_read_end::judged);
    for (std::size_t i = 0; i < 128; ++i)
        EXPECT_EQ(verdict_[i] == sector_verdict::failed, i == 70) << i;
    EXPECT_EQ(code_[70], dos::data_error);
    ASSERT_FALSE(devices_.cdbs.empty());
    EXPECT_EQ(devices_.cdbs[0][0], 0x88);
    // The first read covers 128 blocks and stops at index 70; the second takes the remaining 57,
    // from far + 71. Searching by halves would take more.
    EXPECT_EQ(devices_.cdbs.size(), 2u) << "the sense named the block: one more read of the rest";
    // Below 2^32, READ(10).
    devices_.cdbs.clear();
    ASSERT_EQ(read(0, 4096, 64), scan_read_end::judged);
    ASSERT_EQ(devices_.cdbs.size(), 1u);
    EXPECT_EQ(devices_.cdbs[0][0], 0x28);
}

TEST_F(scanned_usb_disk, an_unplugged_drive_is_not_ready_and_a_changed_medium_is_a_change)
{
    ASSERT_FALSE(linux_layer::open_for_scan(0).trouble);
    devices_.scsi = {{0, {}, 0x01}}; // DID_NO_CONNECT
    EXPECT_EQ(read(0, 0, 64), scan_read_end::not_ready);
    // Sense key 6 is UNIT ATTENTION, and 0x28 says the medium may have changed, so the blocks are
    // not blamed.
    devices_.scsi = {{0, fixed_sense(0x6, 0x28)}};
    EXPECT_EQ(read(0, 0, 64), scan_read_end::medium_changed);
}

} // namespace
