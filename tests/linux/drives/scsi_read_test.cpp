// Reads as SCSI READ(10) on the fake USB drive: the command, the fall back to
// plain reads, partitions through their whole disk, the sense and host
// tables, the failing block the sense names, and --per-sector over it.
#include "device_fake.h"
#include "drives/scsi_read.h"
#include "drives/sector_verdicts.h"
#include "platform/shared/dos_codes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <scsi/sg.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace drive_fakes;

// --- SCSI ----------------------------------------------------------------

class usb_drive : public real_drive {
protected:
    // Drive 0 is the whole disk and drive 1 its partition, and the tests below pass these numbers
    // to pass(). The base fixture is set up first, so use() finds its fakes ready.
    void SetUp() override
    {
        real_drive::SetUp();
        use({"/dev/sdb", "/dev/sdb4"});
    }
};

TEST_F(usb_drive, without_medium_is_not_ready)
{
    // Set after SetUp and still in time, since a drive is opened by its first pass and not when it
    // is named. The failure therefore comes from the open, and no command is scripted.
    devices_.open_errors = {ENOMEDIUM};
    EXPECT_EQ(pass(0).code, dos::not_ready);
}

// An answer is scripted for each SG_IO the test expects, and they are taken in order. An empty one
// is a success: no errno, no sense bytes, and host and driver status zero.
TEST_F(usb_drive, reads_the_run_with_read_10_from_the_medium)
{
    devices_.scsi = {{}};
    EXPECT_FALSE(pass(0, 0x0102, 100).failed);
    ASSERT_EQ(devices_.cdbs.size(), 1u);
    // Byte 0 is the READ(10) opcode and 0x08 in byte 1 is the FUA bit, which asks for the data
    // from the medium and not from a cache. Bytes 2 to 5 hold the first block and bytes 7 and 8
    // the count, both high byte first, so 0x0102 becomes 0, 0, 1, 2.
    std::vector<std::uint8_t> expected = {0x28, 0x08, 0, 0, 0x01, 0x02, 0, 0, 100, 0};
    EXPECT_EQ(devices_.cdbs[0], expected);
    EXPECT_EQ(device_us(), 7000);
}

TEST_F(usb_drive, a_drive_that_refuses_fua_is_asked_without_it_from_then_on)
{
    // Sense key 5 with code 24h is an illegal request for an invalid field in the command. The
    // first pass uses up two answers, the refusal and the repeat without the bit, and must still
    // succeed as one pass; the third answer is for the second pass.
    devices_.scsi = {{0, fixed_sense(0x5, 0x24)}, {}, {}};
    EXPECT_FALSE(pass(0).failed);
    EXPECT_FALSE(pass(0).failed);
    // Three commands and not four: the second pass starts without the bit, so the refusal is
    // remembered for the drive and costs one extra command in all.
    ASSERT_EQ(devices_.cdbs.size(), 3u);
    EXPECT_EQ(devices_.cdbs[0][1], 0x08);
    EXPECT_EQ(devices_.cdbs[1][1], 0x00);
    EXPECT_EQ(devices_.cdbs[2][1], 0x00);
}

// A block address in an SG_IO command counts from the start of the disk even when the partition's
// node is used. So the command goes to the node of the whole disk, with the partition's start
// added to the sector.
TEST_F(usb_drive, a_partition_is_read_through_its_whole_disk_at_its_own_sectors)
{
    devices_.scsi = {{}};
    EXPECT_FALSE(pass(1, 5, 2).failed);
    ASSERT_EQ(devices_.cdbs.size(), 1u);
    std::vector<std::uint8_t> expected = {0x28, 0x08, 0, 0, 0x08, 0x05, 0, 0, 2, 0}; // 2048 + 5
    EXPECT_EQ(devices_.cdbs[0], expected);
    EXPECT_EQ(devices_.scsi_paths, std::vector<std::string>{"/dev/sdb"});
    EXPECT_EQ(count(devices_.log, "open /dev/sdb"), 1u); // read-only, as every open (the fake checks)
    // The fake's data carries the number of the disk sector it came from. Partition sector 5 must
    // bring 2048 + 5 = 2053, which shows that the offset was applied to the data and not just to
    // the command.
    EXPECT_EQ(number_in(0), 2053u);
}

// The partition has 1000 sectors. 999 + 2 and 1000 + 1 both end at 1001 and are refused, while 998
// + 2 ends exactly at 1000 and is read. The limit has to be checked before the command is built,
// because a command to the whole disk knows nothing of where the partition ends.
TEST_F(usb_drive, a_run_past_the_partitions_end_is_sector_not_found_and_never_read)
{
    devices_.scsi = {{}, {}};
    EXPECT_EQ(pass(1, 999, 2).code, dos::sector_not_found);
    EXPECT_EQ(pass(1, 1000, 1).code, dos::sector_not_found);
    EXPECT_TRUE(devices_.cdbs.empty());
    EXPECT_FALSE(pass(1, 998, 2).failed);
    EXPECT_EQ(devices_.cdbs.size(), 1u);
}

TEST_F(usb_drive, a_partition_whose_whole_disk_cannot_be_opened_is_read_the_plain_way)
{
    devices_.refused = {"/dev/sdb"};
    // Drive 0 is the partition here, set up again after its disk was made to refuse the open. A
    // successful answer stays scripted below, so a command sent by mistake would show in cdbs and
    // not as a failed pass.
    use({"/dev/sdb4"});
    devices_.scsi = {{}};
    EXPECT_FALSE(pass(0, 5, 2).failed);
    EXPECT_TRUE(devices_.cdbs.empty());
    // The plain read goes to the partition's own node, so it asks for sector 5 and not 2053.
    EXPECT_EQ(count(devices_.log, "pread 5 2"), 1u);
}

TEST_F(usb_drive, without_sysfs_neither_node_is_read_with_scsi_commands)
{
    // SG_IO on the partition's node would read the whole disk's first sectors.
    devices_.sysfs_mounted = false;
    // The nodes are named again once sysfs is gone, so that nothing learnt about them in SetUp is
    // carried over. Even the whole disk is read the plain way, as without sysfs it cannot be told
    // from a partition.
    devices_.sysfs.clear();
    use({"/dev/sdb", "/dev/sdb4"});
    devices_.scsi = {{}, {}};
    EXPECT_FALSE(pass(0, 5, 1).failed);
    EXPECT_FALSE(pass(1, 5, 1).failed);
    EXPECT_TRUE(devices_.cdbs.empty());
    // One plain read for each of the two drives, both at sector 5 of their own node.
    EXPECT_EQ(count(devices_.log, "pread 5 1"), 2u);
}

// ENOTTY says that the node does not take the ioctl at all, which is no fault of the drive. The
// same pass is finished with a plain read and succeeds, and the next one goes straight to it.
TEST_F(usb_drive, refused_scsi_falls_back_to_the_plain_read_for_good)
{
    devices_.scsi = {{ENOTTY, {}}};
    EXPECT_FALSE(pass(0, 5, 1).failed);
    EXPECT_FALSE(pass(0, 5, 1).failed);
    // The whole log is compared, so it also shows that the drive is opened once and that the fall
    // back keeps the open node.
    std::vector<std::string> expected = {"open /dev/sdb", "SG_IO", "pread 5 1", "pread 5 1"};
    EXPECT_EQ(devices_.log, expected);
}

TEST_F(usb_drive, a_node_that_refused_scsi_is_not_asked_again_when_opened_again)
{
    // A second refusal is scripted in case the drive is asked again; it would then show up as an
    // SG_IO in the log.
    devices_.scsi = {{ENOTTY, {}}, {ENOTTY, {}}};
    // The plain reads take these in order: the one in the first pass succeeds and the one in the
    // second fails.
    devices_.read_errors = {0, EIO}; // the Read fault closes the drive
    EXPECT_FALSE(pass(1, 5, 1).failed);
    EXPECT_EQ(pass(1, 5, 1).code, dos::read_fault);
    devices_.log.clear();
    EXPECT_FALSE(pass(1, 5, 1).failed);
    // After the reopen there is neither an open of the whole disk nor an SG_IO. What was learnt
    // about the node must outlive its descriptor, or each fault would cost a refused command
    // again.
    std::vector<std::string> expected = {"open /dev/sdb4", "pread 5 1"};
    EXPECT_EQ(devices_.log, expected);
}

TEST_F(usb_drive, a_device_of_4096_byte_blocks_is_read_in_its_blocks)
{
    devices_.logical_sector = 4096;
    // 300 blocks of 4096 bytes are 2400 sectors of 512, numbered 0 to 2399. Callers go on counting
    // in 512-byte sectors, eight to a block.
    devices_.disk_bytes = 300 * 4096;
    // The expected command counts in blocks. Sector 3 lies in block 0; sectors 7 and 8 need blocks
    // 0 and 1; sectors 8 to 15 are just block 1; sector 2399 is in block 299, which is 0x012B.
    struct run {
        std::uint16_t first, count;
        std::vector<std::uint8_t> cdb;
    };
    // Inside a block, across a boundary, whole blocks, the last sector; a
    // partition from 512-byte sector 2048 (block 256).
    for (const run &r : {run{3, 1, {0x28, 0x08, 0, 0, 0, 0, 0, 0, 1, 0}}, run{7, 2, {0x28, 0x08, 0, 0, 0, 0, 0, 0, 2, 0}},
                         run{8, 8, {0x28, 0x08, 0, 0, 0, 1, 0, 0, 1, 0}},
                         run{2399, 1, {0x28, 0x08, 0, 0, 1, 0x2B, 0, 0, 1, 0}}}) {
        devices_.cdbs.clear();
        devices_.scsi = {{}};
        ASSERT_FALSE(pass(0, r.first, r.count).failed) << r.first;
        ASSERT_EQ(devices_.cdbs.size(), 1u);
        EXPECT_EQ(devices_.cdbs[0], r.cdb) << r.first;
        // The command may bring more than was asked for, and only the wanted sectors may reach the
        // caller. Sector 3 starts 3 * 512 = 1536 bytes into block 0, so a copy from the start of
        // the block would show number 0 here.
        for (std::uint16_t i = 0; i < r.count; ++i)
            EXPECT_EQ(number_in(i), r.first + i) << r.first;
    }
    devices_.scsi = {{}};
    EXPECT_EQ(pass(0, 2400, 1).code, dos::sector_not_found); // the drive's own answer
    devices_.cdbs.clear();
    devices_.scsi = {{}};
    // Partition sectors 7 and 8 are disk sectors 2055 and 2056. The first is the last sector of
    // block 256 and the second the first of block 257, so two blocks are read from 256 on.
    EXPECT_FALSE(pass(1, 7, 2).failed);
    EXPECT_EQ(devices_.cdbs.at(0), (std::vector<std::uint8_t>{0x28, 0x08, 0, 0, 1, 0, 0, 0, 2, 0}));
    EXPECT_EQ(number_in(0), 2055u);
    EXPECT_EQ(number_in(1), 2056u);
}

// The kinds of drive that the same failures are run over: whole disk or partition, with blocks of
// 512 or 4096 bytes. Each must give the same codes.
struct target_case {
    const char *name;
    int block;
    std::uint8_t letter; // A: the whole disk, B: its partition
};

// One scripted answer and the code expected for it on all targets. The answer's fields are the
// errno of the ioctl, the sense bytes, the host status and the driver status.
struct same_sense_case {
    const char *name;
    scsi_answer answer;
    std::uint16_t code;
};

class one_sense_table : public usb_drive, public testing::WithParamInterface<target_case> {};

// Sectors 7 and 8 straddle a boundary of 4096-byte blocks, so on those targets the failing command
// is wider than the run. That must not change the code reported.
TEST_P(one_sense_table, names_every_failure_as_on_a_whole_disk_of_512_byte_sectors)
{
    devices_.logical_sector = GetParam().block;
    for (const same_sense_case &c :
         {same_sense_case{"medium error", {0, fixed_sense(0x3, 0x11)}, dos::data_error},
          same_sense_case{"aborted, I/O process terminated", {0, fixed_sense(0xB, 0x00)}, dos::general_failure},
          same_sense_case{"no medium", {0, fixed_sense(0x2, 0x3A)}, dos::not_ready},
          same_sense_case{"unplugged", {0, {}, 0x07, 0}, dos::not_ready}}) {
        use({"/dev/sdb", "/dev/sdb4"});
        // The failure is followed by a success, so the second pass shows that no failure in the
        // table leaves the drive unusable.
        devices_.scsi = {c.answer, {}};
        EXPECT_EQ(pass(GetParam().letter, 7, 2).code, c.code) << c.name;
        EXPECT_FALSE(pass(GetParam().letter, 7, 2).failed) << c.name;
        // One command for each pass: a failure of these kinds is reported at once and not tried
        // again behind the caller's back.
        EXPECT_EQ(devices_.cdbs.size(), 2u) << c.name;
        devices_.cdbs.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(targets, one_sense_table,
                         testing::Values(target_case{"whole_disk", 512, 0}, target_case{"partition", 512, 1},
                                         target_case{"whole_disk_of_4096_byte_blocks", 4096, 0},
                                         target_case{"partition_of_4096_byte_blocks", 4096, 1}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(usb_drive, failure_of_the_ioctl_itself_goes_through_the_errno_table)
{
    // Unlike ENOTTY, this errno is a failure of the drive and not a refusal of the ioctl. Falling
    // back to a plain read here would hide that the device is gone.
    devices_.scsi = {{ENODEV, {}}, {}};
    EXPECT_EQ(pass(0).code, dos::not_ready);
    EXPECT_FALSE(pass(0).failed); // reopened, and read
}

// The host and driver status that the answer carries and the code a pass must make of them. One
// row has host status 0, to show that the driver status alone is enough to fail a pass.
struct host_case {
    const char *name;
    std::uint16_t host, driver;
    std::uint16_t code;
};

class host_table : public usb_drive, public testing::WithParamInterface<host_case> {};

TEST_P(host_table, names_what_the_host_adapter_reports)
{
    // The ioctl itself succeeds and there are no sense bytes, so the two status fields are the
    // sole sign of trouble. If they were not looked at, the pass would count as read.
    devices_.scsi = {{0, {}, GetParam().host, GetParam().driver}, {}};
    EXPECT_EQ(pass(0).code, GetParam().code);
    EXPECT_FALSE(pass(0).failed);
    // The drive may be gone: it is opened again, unless the medium answered.
    bool reopened = GetParam().code == dos::not_ready;
    // The log covers both passes: one open for the first, and a second one only if the failure
    // closed the drive.
    EXPECT_EQ(count(devices_.log, "open /dev/sdb"), reopened ? 2u : 1u);
}

// The kernel's whole list of host statuses (include/scsi/scsi_status.h):
// all but the medium's own answer mean the drive is gone or not answering.
INSTANTIATE_TEST_SUITE_P(
    kernel_list, host_table,
    testing::Values(host_case{"DID_NO_CONNECT", 0x01, 0, dos::not_ready},
                    host_case{"DID_BUS_BUSY", 0x02, 0, dos::not_ready},
                    host_case{"DID_TIME_OUT", 0x03, 0, dos::not_ready},
                    host_case{"DID_BAD_TARGET", 0x04, 0, dos::not_ready},
                    host_case{"DID_ABORT", 0x05, 0, dos::not_ready},
                    host_case{"DID_PARITY", 0x06, 0, dos::not_ready},
                    host_case{"DID_ERROR", 0x07, 0, dos::not_ready}, // what an unplugged USB drive gives first
                    host_case{"DID_RESET", 0x08, 0, dos::not_ready},
                    host_case{"DID_BAD_INTR", 0x09, 0, dos::not_ready},
                    host_case{"DID_PASSTHROUGH", 0x0A, 0, dos::not_ready},
                    host_case{"DID_SOFT_ERROR", 0x0B, 0, dos::not_ready},
                    host_case{"DID_IMM_RETRY", 0x0C, 0, dos::not_ready},
                    host_case{"DID_REQUEUE", 0x0D, 0, dos::not_ready},
                    host_case{"DID_TRANSPORT_DISRUPTED", 0x0E, 0, dos::not_ready},
                    host_case{"DID_TRANSPORT_FAILFAST", 0x0F, 0, dos::not_ready},
                    // 10h to 13h: retired in Linux 5.14, still given by older kernels.
                    host_case{"DID_TARGET_FAILURE", 0x10, 0, dos::not_ready},
                    host_case{"DID_NEXUS_FAILURE", 0x11, 0, dos::not_ready},
                    host_case{"DID_ALLOC_FAILURE", 0x12, 0, dos::not_ready},
                    host_case{"DID_MEDIUM_ERROR", 0x13, 0, dos::data_error},
                    host_case{"DID_TRANSPORT_MARGINAL", 0x14, 0, dos::not_ready},
                    host_case{"a_status_of_a_later_kernel", 0x15, 0, dos::not_ready},
                    host_case{"the_SCSI_layers_time_out", 0x00, 0x06, dos::not_ready}),
    [](const auto &row) { return std::string(row.param.name); });

// The sense key and additional code sent, the code expected, and whether the drive must be opened
// again. The table asks for a reopen when the medium is absent or was changed; a reset or a drive
// becoming ready gives the same code but keeps the drive open.
struct sense_case {
    std::uint8_t key, asc;
    std::uint16_t code; // 0xFFFF: the pass succeeds
    bool reopen;
};

class sense_table : public usb_drive, public testing::WithParamInterface<sense_case> {};

// Sense data comes in two layouts that hold the key and the code at different bytes. Each row runs
// through both, so a row that fails for one layout points at the parsing and not at the table.
TEST_P(sense_table, names_the_failure_from_fixed_and_descriptor_sense)
{
    for (auto sense : {fixed_sense(GetParam().key, GetParam().asc), descriptor_sense(GetParam().key, GetParam().asc)}) {
        // The drive is set up anew for each layout, and the open counts below start over with it:
        // both layouts expect the same one or two opens.
        use({"/dev/sdb"});
        devices_.scsi = {{0, sense}, {}};
        read_outcome outcome = pass(0);
        // Recovered errors come with sense data too, although the data was delivered. Sense bytes
        // alone must therefore not fail a pass.
        if (GetParam().code == 0xFFFF) {
            EXPECT_FALSE(outcome.failed);
        } else {
            EXPECT_TRUE(outcome.failed);
            EXPECT_EQ(outcome.code, GetParam().code) << std::hex << int(GetParam().asc);
        }
        // Whatever the first answer was, the next pass reads, be it after a reopen or on the same
        // descriptor.
        EXPECT_FALSE(pass(0).failed);
        // A reopen shows as a second open before the next pass.
        EXPECT_EQ(count(devices_.log, "open /dev/sdb"), GetParam().reopen ? 2u : 1u) << std::hex << int(GetParam().asc);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, sense_table,
                         testing::Values(sense_case{0x2, 0x3A, dos::not_ready, true},  // medium not present
                                         sense_case{0x3, 0x02, dos::seek_error, false}, // no seek complete
                                         sense_case{0x3, 0x11, dos::data_error, false}, // unrecovered read error
                                         sense_case{0x3, 0x10, dos::data_error, false}, // ID CRC error
                                         sense_case{0x3, 0x12, dos::data_error, false}, // address mark, ID
                                         sense_case{0x3, 0x13, dos::data_error, false}, // address mark, data
                                         sense_case{0x3, 0x14, dos::sector_not_found, false}, // recorded entity not found
                                         sense_case{0x3, 0x30, dos::unknown_media, false}, // incompatible medium
                                         sense_case{0x6, 0x28, dos::not_ready, true},  // medium changed
                                         sense_case{0x6, 0x29, dos::not_ready, false}, // reset: this pass read nothing
                                         sense_case{0x1, 0x17, 0xFFFF, false}, // recovered: read
                                         sense_case{0x5, 0x21, dos::sector_not_found, false}, // past the end
                                         sense_case{0x2, 0x04, dos::not_ready, false}, // becoming ready
                                         sense_case{0x4, 0x44, dos::general_failure, false})); // hardware error

// --- the failing block the sense data names ------------------------------

class usb_medium : public usb_drive {
protected:
    // Drives A: /dev/sdb and B: its partition /dev/sdb4 (from the disk's
    // sector 2048), with --per-sector or without.
    void use_disk(int block, bool per_sector)
    {
        // The block size is given to the fake before the drives are set up, so that they are set
        // up for the new size.
        devices_.logical_sector = block;
        linux_layer::drive_settings settings = naming({"/dev/sdb", "/dev/sdb4"});
        settings.per_sector = per_sector;
        set_up(settings);
        // Commands of an earlier setup are dropped, so commands() lists just those of the passes
        // that follow. The tests below call this twice in one run.
        devices_.cdbs.clear();
    }
    // Each READ(10) sent so far: its first block and its blocks.
    std::vector<std::pair<std::uint64_t, unsigned>> commands() const
    {
        // Puts together the big-endian fields of each command: bytes 2 to 5 are the block and
        // bytes 7 and 8 the count. Bytes 8, 5 at the end of the address give 8 * 256 + 5 = 2053.
        std::vector<std::pair<std::uint64_t, unsigned>> sent;
        for (const auto &cdb : devices_.cdbs)
            sent.emplace_back(std::uint64_t{cdb[2]} << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5], cdb[7] << 8 | cdb[8]);
        return sent;
    }
};

// One failed command with its sense bytes and what the pass must make of them. first and count are
// 512-byte sectors of the drive, while the block in the sense counts the device's logical blocks
// from the start of the disk.
struct information_case {
    std::string name;
    int block;           // the device's logical block in bytes
    std::uint8_t letter; // A: the whole disk, B: its partition
    std::uint16_t first, count;
    std::vector<std::uint8_t> sense;
    std::uint16_t code;
    std::int32_t first_failed; // -1: unknown
};

// GoogleTest finds this by the type of its argument, so it must stay in the same namespace as the
// struct. Without it a failure would print the case as raw bytes.
void PrintTo(const information_case &c, std::ostream *out) { *out << c.name; }

// Builds the sense data, valid and spoilt. A named block is turned back into a sector of the
// drive: block 2055 less the partition's 2048 is sector 7, and 4096-byte block 2 begins at sector
// 16. Block 1 begins at sector 8, before a run from 10, so 10 is named. Blocks outside the command
// give -1; (1 << 32) + 105 is there because cut to 32 bits it would pass for 105.
std::vector<information_case> information_cases()
{
    auto fixed = [](std::uint64_t block) { return medium_error_at(block, named_by::fixed_format); };
    auto descriptor = [](std::uint64_t block) { return medium_error_at(block, named_by::descriptor_format); };
    std::vector<std::uint8_t> after_another = descriptor_sense(0x3, 0x11); // sense-key specific first
    // Byte 7 is the length of what follows the 8-byte header: 8 bytes of a sense-key specific
    // descriptor and 12 of the information descriptor make 20. The search has to step over the
    // first by its own length, 2 + 6 bytes, to find block 105 at the end of the second.
    after_another[7] = 20;
    after_another.insert(after_another.end(), {0x02, 0x06, 0, 0, 0, 0, 0, 0, 0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 105});
    std::vector<std::uint8_t> fixed_not_valid = fixed(105), descriptor_not_valid = descriptor(105);
    // The valid bit is the top bit of byte 0 in fixed format. In descriptor format it is in the
    // third byte of the information descriptor, which is byte 10 after the 8-byte header. With the
    // bit clear, the 105 still stands in the data but must be ignored.
    fixed_not_valid[0] &= 0x7F;
    descriptor_not_valid[10] &= 0x7F;
    std::vector<std::uint8_t> cut_short = descriptor(105);
    // The block number fills bytes 12 to 19, so 16 bytes keep only its upper half. Reading on past
    // the end, or taking the missing bytes as zero, would name a wrong block.
    cut_short.resize(16);
    std::vector<std::uint8_t> hardware = fixed(105);
    // Byte 2 holds the sense key and byte 12 the additional code in fixed format. The block number
    // stays valid, so the case shows that it is used for medium errors alone.
    hardware[2] = 0x4;
    hardware[12] = 0x44;
    const std::uint16_t data = dos::data_error;
    // Sectors 100-109 of the whole disk are its blocks 100-109; sectors
    // 5-14 of the partition its blocks 2053-2062.  Of 4096-byte blocks,
    // sectors 10-29 lie in blocks 1-3, and of the partition in 257-259.
    return {
        {"fixed_format", 512, 0, 100, 10, fixed(105), data, 105},
        {"descriptor_format", 512, 0, 100, 10, descriptor(105), data, 105},
        {"descriptor_after_another_descriptor", 512, 0, 100, 10, after_another, data, 105},
        {"no_information", 512, 0, 100, 10, medium_error_at(105, named_by::nothing), data, -1},
        {"fixed_format_without_its_valid_bit", 512, 0, 100, 10, fixed_not_valid, data, -1},
        {"descriptor_without_its_valid_bit", 512, 0, 100, 10, descriptor_not_valid, data, -1},
        {"descriptor_cut_short", 512, 0, 100, 10, cut_short, data, -1},
        {"the_block_after_the_command", 512, 0, 100, 10, fixed(110), data, -1},
        {"a_block_before_the_command", 512, 0, 100, 10, descriptor(99), data, -1},
        {"a_block_past_32_bits", 512, 0, 100, 10, descriptor((1ull << 32) + 105), data, -1},
        {"not_a_medium_error", 512, 0, 100, 10, hardware, dos::general_failure, -1},
        {"partition", 512, 1, 5, 10, fixed(2055), data, 7},
        {"partition_named_from_its_own_start", 512, 1, 5, 10, fixed(7), data, -1},
        {"blocks_of_4096_bytes", 4096, 0, 10, 20, fixed(2), data, 16},
        {"blocks_of_4096_bytes_the_last", 4096, 0, 10, 20, descriptor(3), data, 24},
        {"a_block_that_begins_before_the_run", 4096, 0, 10, 20, fixed(1), data, 10},
        {"blocks_of_4096_bytes_after_the_command", 4096, 0, 10, 20, fixed(4), data, -1},
        {"partition_of_4096_byte_blocks", 4096, 1, 10, 20, descriptor(258), data, 16},
        {"partition_block_that_begins_before_the_run", 4096, 1, 10, 20, fixed(257), data, 10},
    };
}

class information_table : public usb_medium, public testing::WithParamInterface<information_case> {};

TEST_P(information_table, names_the_first_failed_sector_only_for_a_block_the_command_read)
{
    const information_case &c = GetParam();
    // With reading on, the remaining sectors are read by further commands that succeed. Neither
    // the code nor the named sector of the first failure may be changed by that.
    for (bool per_sector : {false, true}) {
        use_disk(c.block, per_sector);
        devices_.scsi = {{0, c.sense}};
        devices_.bad_blocks = {0xFFFFFFFF}; // the reads on, if any, read
        EXPECT_EQ(pass(c.letter, c.first, c.count).code, c.code) << per_sector;
        EXPECT_EQ(last_.first_failed_sector, c.first_failed) << per_sector;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, information_table, testing::ValuesIn(information_cases()),
                         [](const auto &row) { return row.param.name; });

// A run over a disk with bad blocks, and each command it should take. The same row is used with
// and without --per-sector: verdicts and commands describe the first, first_failed and the first
// command the second.
struct scsi_walk_case {
    const char *name;
    int block;
    named_by named;
    std::uint8_t letter;
    std::uint16_t first, count;
    std::set<std::uint64_t> bad; // blocks of the disk
    std::int32_t first_failed; // of the pass without --per-sector: where the sense names it
    const char *verdicts; // '-' read, tries unknown; '4' Data error
    std::vector<std::pair<std::uint64_t, unsigned>> commands; // the whole run's and the reads on
};

void PrintTo(const scsi_walk_case &c, std::ostream *out) { *out << c.name; }

// A failed sector shows the digit of its code. Other verdicts than failed or tries unknown come
// out as '?', so the expected strings also check that a SCSI read does not claim a sector was read
// at the first try.
std::string marks(const linux_layer::sector_verdicts &each)
{
    std::string seen;
    for (std::uint16_t i = 0; i < each.count; ++i)
        seen += each.verdict[i] == linux_layer::sector_verdict::failed ? static_cast<char>('0' + each.code[i])
                : each.verdict[i] == linux_layer::sector_verdict::tries_unknown ? '-'
                                                                               : '?';
    return seen;
}

// When the sense names a block, the next command starts just after it: of {0, 20} block 3 fails,
// so 16 blocks from 4 follow, then 10 from 10 and 4 from 16. When it names none, each block gets a
// command of its own after the first. A bad 4096-byte block fails all of its sectors within the
// run: sectors 4 to 23 with block 0 bad lose sectors 4 to 7.
const scsi_walk_case scsi_walk_cases[] = {
    {"a_pass_that_reads_is_one_command", 512, named_by::fixed_format, 0, 0, 20, {500}, -1,
     "--------------------", {{0, 20}}},
    {"three_named_blocks_a_command_each", 512, named_by::fixed_format, 0, 0, 20, {3, 9, 15}, 3,
     "---4-----4-----4----", {{0, 20}, {4, 16}, {10, 10}, {16, 4}}},
    {"three_named_in_descriptor_format", 512, named_by::descriptor_format, 0, 0, 20, {3, 9, 15}, 3,
     "---4-----4-----4----", {{0, 20}, {4, 16}, {10, 10}, {16, 4}}},
    {"three_unnamed_a_block_a_command", 512, named_by::nothing, 0, 0, 20, {3, 9, 15}, -1,
     "---4-----4-----4----", {{0, 20}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1},
                             {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 1},
                             {17, 1}, {18, 1}, {19, 1}}},
    {"a_named_block_of_4096_bytes_fails_whole", 4096, named_by::fixed_format, 0, 0, 20, {1}, 8,
     "--------44444444----", {{0, 3}, {2, 1}}},
    {"an_unnamed_block_of_4096_bytes", 4096, named_by::nothing, 0, 0, 20, {1}, -1,
     "--------44444444----", {{0, 3}, {0, 1}, {1, 1}, {2, 1}}},
    {"named_blocks_at_both_ends_of_the_run", 4096, named_by::descriptor_format, 0, 4, 20, {0, 2}, 4,
     "4444--------44444444", {{0, 3}, {1, 2}}},
    {"a_partition", 512, named_by::fixed_format, 1, 5, 20, {2060}, 12, "-------4------------",
     {{2053, 20}, {2061, 12}}},
    {"a_partition_of_4096_byte_blocks", 4096, named_by::fixed_format, 1, 10, 20, {258}, 16,
     "------44444444------", {{257, 3}, {259, 1}}},
    {"a_partition_of_4096_byte_blocks_unnamed", 4096, named_by::nothing, 1, 10, 20, {258}, -1,
     "------44444444------", {{257, 3}, {257, 1}, {258, 1}, {259, 1}}},
};

class scsi_walk : public usb_medium, public testing::WithParamInterface<scsi_walk_case> {};

TEST_P(scsi_walk, judges_each_sector_in_as_few_commands_as_the_sense_allows)
{
    const scsi_walk_case &c = GetParam();
    use_disk(c.block, true);
    devices_.bad_blocks = c.bad;
    devices_.named = c.named;
    // A row with any other mark than '-' is a run that fails, so the table needs no separate flag
    // for it.
    bool fails = c.verdicts != std::string(c.count, '-');
    read_outcome outcome = pass(c.letter, c.first, c.count);
    EXPECT_EQ(outcome.failed, fails);
    // Stops the test here if there are no verdicts, as the next line dereferences the pointer.
    ASSERT_NE(last_.sectors(), nullptr);
    EXPECT_EQ(marks(*last_.sectors()), c.verdicts);
    EXPECT_EQ(commands(), c.commands);
    // Where the sense named no block, reading on found it.
    std::size_t found = std::string(c.verdicts).find_first_not_of('-');
    // The first mark that is not '-' gives the sector, counted from the start of the run: in the
    // partition case it is at index 7 of a run from 5, so sector 12. The unnamed cases expect a
    // sector here too, though their table entry is -1.
    EXPECT_EQ(last_.first_failed_sector, found == std::string::npos ? -1 : c.first + static_cast<int>(found));
    // Without --per-sector a pass is the one command, failed or not, and
    // names the sector only where the sense does.
    use_disk(c.block, false);
    // The bad blocks and the way they are named still hold from above; only the setting and the
    // list of commands are new.
    pass(c.letter, c.first, c.count);
    EXPECT_EQ(commands(), decltype(c.commands){c.commands.front()});
    EXPECT_EQ(last_.first_failed_sector, c.first_failed);
}

INSTANTIATE_TEST_SUITE_P(cases, scsi_walk, testing::ValuesIn(scsi_walk_cases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
