// The scan's reads of real media on this machine, through the drives layer
// itself: image files on a real file system and on tmpfs, a sparse image
// past 2^32 sectors, loop devices of 512-byte and 4 KiB blocks, an image
// served through FUSE that fails chosen sectors with the kernel's own
// errors, and a device-mapper volume with an error target.  Loop devices
// and device mapper need root; those tests skip, saying why, without it.
#include "disk_stack.h"
#include "drives/drive_setup.h"
#include "drives/scan_read.h"
#include "e2e_support.h"
#include "faulty_image.h"
#include "platform/shared/dos_codes.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using linux_layer::scan_read_end;
using linux_layer::sector_verdict;

// The fixture's buffers are sized by this, so no single read may ask for more than 2048 sectors.
constexpr std::uint32_t chunk = 2048; // 1 MiB

// Every sector of the test's images begins with its own 64-bit number.
void write_numbered(int fd, std::uint64_t from, std::uint64_t count)
{
    // Whatever follows the number in each sector is zeros. The whole run is built in memory, so
    // `count` has to stay small even when `from` is huge.
    std::vector<char> bytes(count * 512, 0);
    for (std::uint64_t s = 0; s < count; ++s) {
        std::uint64_t number = from + s;
        std::memcpy(&bytes[s * 512], &number, sizeof number);
    }
    // Writing at an explicit offset leaves everything before `from` untouched, so a sparse file
    // stays sparse. A failed assertion here returns from this helper alone; the calling test goes
    // on.
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(from * 512)),
              static_cast<ssize_t>(bytes.size()));
}

// Returns `path`, so that a caller can create and name an image in one expression. An existing
// file is truncated first. The check is an EXPECT because a fatal assertion needs a function
// returning void.
std::string numbered_image(const std::string &path, std::uint64_t sectors)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path;
    write_numbered(fd, 0, sectors);
    close(fd);
    return path;
}

class scan_of_media : public testing::Test {
protected:
    void SetUp() override
    {
        // aligned_alloc wants a size that is a multiple of the alignment: 2048 * 512 is 1,048,576,
        // or 256 times 4096. A changed `chunk` must stay a multiple of 8 sectors.
        memory_.reset(static_cast<char *>(std::aligned_alloc(4096, chunk * 512)));
        verdict_.resize(chunk);
        code_.resize(chunk);
    }
    // The installed drives belong to the layer, not to the fixture, and would outlast the test.
    // Installing empty settings replaces them.
    void TearDown() override { EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings{}).why, ""); }

    // Drive A: is `path`, opened for a scan.
    linux_layer::scan_opening open(const std::string &path)
    {
        linux_layer::drive_settings settings;
        settings.paths[0] = path;
        EXPECT_EQ(linux_layer::install_drives(settings).why, "");
        return linux_layer::open_for_scan(0);
    }

    scan_read_end read(std::uint64_t first, std::uint32_t count)
    {
        // Old verdicts are wiped so that a sector the scan leaves without one trips the check in
        // failed() instead of passing on the last read's result. The codes are not wiped, so a
        // code means something just where the verdict is `failed`.
        std::fill(verdict_.begin(), verdict_.end(), sector_verdict::unjudged);
        return linux_layer::scan_read(0, first, count, 0, memory_.get(), {verdict_.data(), code_.data()}).end;
    }

    // `i` counts from the start of the last read, not from the start of the medium: after read(3,
    // 10), index 9 holds sector 12.
    std::uint64_t number_in(std::uint32_t i) const
    {
        std::uint64_t number;
        std::memcpy(&number, memory_.get() + std::size_t{i} * 512, sizeof number);
        return number;
    }

    // The failed sectors of the last read of `count` from `first`, with their codes; the rest must have read.
    std::map<std::uint64_t, std::uint16_t> failed(std::uint64_t first, std::uint32_t count) const
    {
        // Keys are absolute sector numbers, so the results of several reads can be merged without
        // clashing. `first` and `count` must be those of the last read, as the verdicts carry no
        // position of their own.
        std::map<std::uint64_t, std::uint16_t> failures;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (verdict_[i] == sector_verdict::failed)
                failures[first + i] = code_[i];
            else
                EXPECT_TRUE(verdict_[i] == sector_verdict::first_try || verdict_[i] == sector_verdict::tries_unknown)
                    << first + i;
        }
        return failures;
    }

    // Reads the whole medium of `sectors` in chunks: every sector read, and holding its own number.
    void expect_whole_medium_reads(std::uint64_t sectors)
    {
        for (std::uint64_t at = 0; at < sectors; at += chunk) {
            // The last run is cut to what is left: 2880 sectors are read as 2048 and then 832.
            auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, sectors - at));
            ASSERT_EQ(read(at, n), scan_read_end::judged) << at;
            ASSERT_TRUE(failed(at, n).empty()) << at;
            // A step of 97 is 12 * 8 + 1, so successive samples fall on successive positions
            // within a 4 KiB block, and a shift inside a block would show.
            for (std::uint32_t i = 0; i < n; i += 97)
                ASSERT_EQ(number_in(i), at + i);
        }
    }

    // Memory from aligned_alloc must go back through free; the default deleter of unique_ptr would
    // use delete.
    struct freer {
        void operator()(char *p) const { std::free(p); }
    };
    std::unique_ptr<char, freer> memory_;
    // Runs parallel to `code_` and to the 512-byte slots of `memory_`: the same index means the
    // same sector in all three.
    std::vector<sector_verdict> verdict_;
    std::vector<std::uint16_t> code_;
};

bool loops_here() { return loop_devices_available(); }

// --- image files ---------------------------------------------------------

TEST_F(scan_of_media, an_image_on_a_real_file_system_and_on_tmpfs_is_read_whole_with_its_geometry)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array; afterwards it
    // holds the folder's real path.
    char shm[] = "/dev/shm/cf_scan_XXXXXX";
    ASSERT_NE(mkdtemp(shm), nullptr);
    scratch_dir disk;
    struct row {
        std::string folder;
        std::uint64_t sectors;
        unsigned cylinders; // 0: no floppy format
    };
    // 2880 sectors are 80 x 2 x 18 and 1440 are 80 x 2 x 9, both floppy formats; 6000 matches
    // none, so its cylinders are expected to be 0.
    for (const row &r : {row{disk.path(), 2880, 80}, row{shm, 2880, 80}, row{disk.path(), 6000, 0},
                         row{shm, 1440, 80}}) {
        std::string path = numbered_image(r.folder + "/disk.img", r.sectors);
        linux_layer::scan_opening opening = open(path);
        ASSERT_FALSE(opening.trouble) << opening.trouble.why;
        EXPECT_EQ(opening.medium.sectors, r.sectors) << path;
        EXPECT_EQ(opening.medium.shape.cylinders, r.cylinders) << path << " " << r.sectors;
        EXPECT_EQ(opening.medium.serial, "");
        expect_whole_medium_reads(r.sectors);
        EXPECT_EQ(verdict_[0], sector_verdict::tries_unknown) << "an image tells no tries, as --read has it";
        unlink(path.c_str());
    }
    // rmdir takes an empty folder, which is why each image is unlinked at the end of its turn.
    rmdir(shm);
}

TEST_F(scan_of_media, a_missing_image_is_not_ready_at_the_open)
{
    scratch_dir disk;
    std::string path = numbered_image(disk.file("disk.img"), 100);
    // The fixture's open() is not used here, because the image has to exist when the drives are
    // installed and be gone before the scan opens it.
    linux_layer::drive_settings settings;
    settings.paths[0] = path;
    ASSERT_EQ(linux_layer::install_drives(settings).why, "");
    unlink(path.c_str());
    linux_layer::scan_opening opening = linux_layer::open_for_scan(0);
    EXPECT_TRUE(opening.trouble);
    EXPECT_TRUE(opening.not_ready) << opening.trouble.why;
}

TEST_F(scan_of_media, an_image_taken_away_is_not_ready_and_one_of_another_size_put_back_is_a_change)
{
    scratch_dir disk;
    std::string path = numbered_image(disk.file("disk.img"), 2880);
    ASSERT_FALSE(open(path).trouble);
    ASSERT_EQ(read(0, 18), scan_read_end::judged);
    // Another image renamed over it: the open descriptor's file is gone.
    numbered_image(disk.file("other.img"), 1440);
    ASSERT_EQ(rename(disk.file("other.img").c_str(), path.c_str()), 0);
    // Reads of the old file can still succeed after the rename, so the loop repeats them until the
    // scan notices. If it never does, `end` is still `judged` at the deadline and the check below
    // fails.
    scan_read_end end = scan_read_end::judged;
    auto deadline = std::chrono::steady_clock::now() + 10s; // the presence is looked at a few times a second
    while (end == scan_read_end::judged && std::chrono::steady_clock::now() < deadline)
        end = read(0, 18);
    EXPECT_EQ(end, scan_read_end::not_ready);
    EXPECT_EQ(read(0, 18), scan_read_end::medium_changed) << "opened again, the image has another size";
}

TEST_F(scan_of_media, a_sparse_image_is_read_past_2_to_the_32_sectors_and_to_its_end)
{
    scratch_dir disk;
    // Cut to 32 bits, `far` would become 100, which lies in the hole and reads as zeros, so a
    // truncated sector number cannot pass the number checks below.
    const std::uint64_t far = (1ull << 32) + 100, sectors = (1ull << 32) + 4096;
    std::string path = disk.file("huge.img");
    // Inside the fixture a plain open names the member that installs a drive, so the system call
    // needs the `::`.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    if (ftruncate(fd, static_cast<off_t>(sectors * 512)) != 0) {
        close(fd);
        GTEST_SKIP() << "this file system takes no sparse file of 2 TiB";
    }
    write_numbered(fd, far, 16);
    close(fd);
    linux_layer::scan_opening opening = open(path);
    ASSERT_FALSE(opening.trouble) << opening.trouble.why;
    EXPECT_EQ(opening.medium.sectors, sectors);
    // Starting 36 sectors early puts `far` at index 36 and the last of the 16 written sectors at
    // index 36 + 15 = 51.
    ASSERT_EQ(read(far - 36, chunk), scan_read_end::judged);
    EXPECT_TRUE(failed(far - 36, chunk).empty());
    EXPECT_EQ(number_in(36), far);
    EXPECT_EQ(number_in(51), far + 15);
    // A run past the end: what lies before the end reads, the rest is not found.
    ASSERT_EQ(read(sectors - 10, 20), scan_read_end::judged);
    std::map<std::uint64_t, std::uint16_t> expected;
    for (std::uint64_t s = sectors; s < sectors + 10; ++s)
        expected[s] = dos::sector_not_found;
    EXPECT_EQ(failed(sectors - 10, 20), expected);
}

// --- loop devices --------------------------------------------------------

TEST_F(scan_of_media, loop_devices_of_512_byte_and_4_kib_blocks_are_read_whole)
{
    if (!loops_here())
        GTEST_SKIP() << "no loop devices here (they need root and /dev/loop-control)";
    scratch_dir disk;
    std::string image = numbered_image(disk.file("disk.img"), 8192);
    for (unsigned block : {512u, 4096u}) {
        std::string loop = attach_loop_device(image, "--read-only --direct-io=on --sector-size " +
                                                         std::to_string(block));
        ASSERT_NE(loop, "");
        linux_layer::scan_opening opening = open(loop);
        EXPECT_FALSE(opening.trouble) << opening.trouble.why;
        // The size is counted in 512-byte sectors whatever the block size: with 4096-byte blocks
        // the device has 1024 blocks but still 8192 sectors.
        EXPECT_EQ(opening.medium.sectors, 8192u);
        EXPECT_EQ(opening.medium.block_bytes, block);
        expect_whole_medium_reads(8192);
        // A run that begins and ends inside a block.
        ASSERT_EQ(read(3, 10), scan_read_end::judged);
        EXPECT_TRUE(failed(3, 10).empty());
        // Sectors 3 to 12 cover parts of the 4 KiB blocks 0-7 and 8-15, so these two numbers show
        // that the bytes were not handed over from the block's start.
        EXPECT_EQ(number_in(0), 3u);
        EXPECT_EQ(number_in(9), 12u);
        EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings{}).why, ""); // lets go of the loop
        run_command("losetup -d " + loop);
    }
}

// --- failing sectors -----------------------------------------------------

// Sectors 100 and 1500 fail with EIO, 900 with ENODATA, on every read.
class failing_disk : public scan_of_media {
protected:
    void SetUp() override
    {
        // The base comes first, as it makes the buffers. TearDown runs even after a skip below, so
        // it has to cope with no server and no loop device.
        scan_of_media::SetUp();
        if (std::string missing = faulty_image_missing(); !missing.empty())
            GTEST_SKIP() << missing;
        numbered_image(image_.file("disk.img"), 4096);
        served_.emplace(image_.file("disk.img"),
                        std::vector<std::string>{byte_range(100) + ":always:EIO", byte_range(900) + ":always:ENODATA",
                                                 byte_range(1500) + ":always:EIO"});
        ASSERT_TRUE(served_->up()) << "the FUSE server did not come up";
    }
    void TearDown() override
    {
        // Taken down from the top: the drive lets go of its device, then the loop device is
        // detached, then the server under it stops.
        scan_of_media::TearDown();
        if (!loop_.empty())
            run_command("losetup -d " + loop_);
        served_.reset(); // after the loop device over it
    }

    const std::map<std::uint64_t, std::uint16_t> expected_ = {
        {100, dos::read_fault}, {900, dos::data_error}, {1500, dos::read_fault}};
    scratch_dir image_;
    std::optional<faulty_image> served_;
    std::string loop_;
};

TEST_F(failing_disk, each_failing_sector_is_named_as_an_image_and_through_a_loop_device)
{
    std::vector<std::string> paths = {served_->path()};
    if (loops_here()) {
        // Kept in the member, not in a local, so that TearDown detaches the device even when an
        // assertion ends the test early.
        loop_ = attach_loop_device(served_->path());
        ASSERT_NE(loop_, "");
        paths.push_back(loop_);
    }
    for (const std::string &path : paths) {
        linux_layer::scan_opening opening = open(path);
        ASSERT_FALSE(opening.trouble) << opening.trouble.why;
        std::map<std::uint64_t, std::uint16_t> found;
        for (std::uint64_t at = 0; at < 4096; at += chunk) {
            ASSERT_EQ(read(at, chunk), scan_read_end::judged) << path;
            found.merge(failed(at, chunk));
        }
        EXPECT_EQ(found, expected_) << path;
        // The last read began at sector 2048, so index 0 holds that sector's number.
        EXPECT_EQ(number_in(0), 2048u) << "the good sectors' bytes are the disk's";
    }
    // Skipping at the end marks the loop half as not run; a failure already recorded for the image
    // file still fails the test.
    if (!loops_here())
        GTEST_SKIP() << "no loop devices here: read as an image file only";
}

TEST_F(scan_of_media, a_device_mapper_error_target_fails_its_sectors_alone)
{
    if (!loops_here() || !has_program("dmsetup"))
        GTEST_SKIP() << "no loop devices or device mapper here (they need root)";
    disk_stack stack;
    std::string image = numbered_image(stack.file("disk.img"), 4096);
    std::string loop = stack.loop(image);
    ASSERT_NE(loop, "");
    // Device-mapper names are shared by the whole machine; the process id keeps two runs at once
    // apart.
    std::string name = "cf_scan_" + std::to_string(getpid());
    // Each line gives start, length and target. The second linear piece maps to offset 1008 of the
    // loop device, its own start, so good sectors keep their numbers, and 1008 + 3088 makes the
    // full 4096.
    std::string table = "0 1000 linear " + loop + " 0\n1000 8 error\n1008 3088 linear " + loop + " 1008\n";
    // The `&&` lets "made" be printed just when dmsetup succeeded, so the output tells success
    // from refusal.
    if (run_command("printf '" + table + "' | dmsetup create " + name + " 2>/dev/null && echo made") != "made")
        GTEST_SKIP() << "device mapper refused the volume";
    stack.undo("dmsetup remove " + name);
    linux_layer::scan_opening opening = open("/dev/mapper/" + name);
    ASSERT_FALSE(opening.trouble) << opening.trouble.why;
    EXPECT_EQ(opening.medium.sectors, 4096u);
    ASSERT_EQ(read(0, chunk), scan_read_end::judged);
    std::map<std::uint64_t, std::uint16_t> expected;
    for (std::uint64_t s = 1000; s < 1008; ++s)
        expected[s] = dos::read_fault;
    EXPECT_EQ(failed(0, chunk), expected);
    // Sector 1008 is the first one past the error target, so its number shows that the failure did
    // not spill over or shift the data behind it.
    EXPECT_EQ(number_in(1008), 1008u);
    EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings{}).why, ""); // before the volume goes
}

} // namespace
