// Where the log and the report's picture may go, tried with the real binary
// on real disks: never onto a drive under test, whatever stands between (a
// loop device's backing file, a file system on the drive, on one of its
// partitions, on a volume built on it, on btrfs, under an overlay or a FUSE
// mount of it), never where cf cannot tell (an overlay's layer it cannot
// find again, another mount namespace, a FUSE source it cannot find), never
// into the screen, never a file left behind by a refused run.
#include "disk_stack.h"
#include "e2e_support.h"
#include "support/json_lines.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct scenario {
    std::string drive, log;
    std::string cannot; // why it cannot be built here: the case is skipped, saying so
};

// How a refusal line ends: the target lies on a drive, or cf cannot tell.
const char *const on_a_drive = "; cf never writes to a disk\n";
const char *const cannot_tell = "; cf cannot tell that it lies apart from every drive it reads\n";

struct stack_case {
    const char *name;
    scenario (*build)(disk_stack &);
    const char *says; // how the reason begins
    const char *ends = on_a_drive;
    const char *mentions = ""; // and what it also says
};

scenario ext4_on_loop(disk_stack &s, const std::string &device, const std::string &name = "mnt")
{
    if (device.empty())
        return {"", "", "no loop device could be set up"};
    std::string mnt = s.mounted(device, "ext4", name);
    return {device, mnt + "/cf.jsonl", mnt.empty() ? "ext4 cannot be made and mounted here" : ""};
}

// An overlay's lower, upper and work folders in `base`, and its options,
// the names escaped as the overlay wants them ("a\,b" for "a,b").
std::string layers_in(const std::string &base, const std::string &named_as)
{
    mkdir(base.c_str(), 0700);
    for (const char *folder : {"/lower", "/upper", "/work"})
        mkdir((base + folder).c_str(), 0700);
    std::string escaped;
    for (char ch : named_as) {
        if (ch == ',' || ch == ':' || ch == '\\')
            escaped += '\\';
        escaped += ch;
    }
    return "-t overlay -o 'lowerdir=" + escaped + "/lower,upperdir=" + escaped + "/upper,workdir=" + escaped + "/work'";
}

// A btrfs with a subvolume "sub" on a loop device over a new image, the
// drive: its device and where it is mounted, or why it cannot be made here.
struct btrfs_drive {
    std::string device, mnt, cannot;
};

btrfs_drive btrfs_with_a_subvolume(disk_stack &s)
{
    if (!has_program("mkfs.btrfs") || !supports_file_system("btrfs"))
        return {"", "", "no btrfs here (mkfs.btrfs or the kernel's file system)"};
    std::string device = s.loop(s.image(128));
    std::string mnt = s.mounted(device, "btrfs");
    if (mnt.empty() || run_command("btrfs subvolume create " + mnt + "/sub >/dev/null && echo made") != "made")
        return {"", "", "btrfs cannot be made and mounted here"};
    return {device, mnt, ""};
}

// An overlay whose layers are on an ext4 on a loop device, the drive; the
// log in the overlay.  `relative`: its layers named from the ext4's folder.
scenario overlay_on_the_drive(disk_stack &s, const std::string &mount_name = "mnt", bool relative = false)
{
    if (!supports_file_system("overlay"))
        return {"", "", "no overlay file system here"};
    scenario built = ext4_on_loop(s, s.loop(s.image(16)), mount_name);
    if (!built.cannot.empty())
        return built;
    std::string mnt = built.log.substr(0, built.log.rfind('/'));
    std::string merged = s.mount("overlay", "merged", layers_in(mnt, relative ? "." : mnt), relative ? mnt : "/");
    return {built.drive, merged + "/cf.jsonl", merged.empty() ? "overlay cannot be mounted here" : ""};
}

// An overlay of folders of the scratch directory, the image in its lower
// one: the drive is read through the overlay, and the log named by a layer.
scenario image_through_an_overlay(disk_stack &s, bool copied_up)
{
    if (!supports_file_system("overlay"))
        return {"", "", "no overlay file system here"};
    std::string options = layers_in(s.file("layers"), s.file("layers"));
    s.image(1, false, "layers/lower/disk.img");
    std::string merged = s.mount("overlay", "merged", options);
    if (merged.empty())
        return {"", "", "overlay cannot be mounted here"};
    if (copied_up) {
        // A change of its time copies the whole file up: the drive now reads the upper file.
        run_command("touch '" + merged + "/disk.img'");
        s.disk_is(s.file("layers/upper/disk.img"));
    }
    return {merged + "/disk.img", s.file(copied_up ? "layers/upper/disk.img" : "layers/lower/disk.img"), ""};
}

// A FUSE mount (fuse2fs) of an ext4 image, the drive; `source` as fuse2fs is
// given it, from the scratch directory.
scenario fuse_mount_of_the_image(disk_stack &s, bool relative)
{
    if (!has_program("fuse2fs") || access("/dev/fuse", R_OK | W_OK) != 0)
        return {"", "", "no FUSE here (fuse2fs or /dev/fuse is missing)"};
    std::string image = s.image(16);
    if (run_command("mkfs.ext4 -q -F '" + image + "' >/dev/null 2>&1 && echo made") != "made")
        return {"", "", "ext4 cannot be made here"};
    std::string mf = s.file("mf");
    mkdir(mf.c_str(), 0700);
    if (run_command("cd '" + s.file("") + "' && fuse2fs '" + (relative ? "disk.img" : image) + "' '" + mf +
                    "' >/dev/null 2>&1 && echo mounted") != "mounted")
        return {"", "", "fuse2fs cannot mount here"};
    s.undo("umount '" + mf + "'");
    return {image, mf + "/cf.jsonl", ""};
}

// A process in a mount namespace of its own, which first runs `first`
// there; its id, or "" when it cannot be started.
std::string process_in_another_namespace(disk_stack &s, const std::string &first)
{
    if (!has_program("unshare"))
        return {};
    std::string ready = s.file("ready");
    run_command("(unshare -m --propagation private sh -c \"" + first + " && echo \\$\\$ > '" + ready +
                "' && exec sleep 600\") </dev/null >/dev/null 2>&1 &");
    if (!wait_for_file(ready))
        return {};
    std::string pid = run_command("cat '" + ready + "'");
    // Gone with its last process, the namespace lets go of what it holds of the stack.
    s.undo("kill " + pid + "; timeout 10 sh -c 'while [ -e /proc/" + pid + " ] && ! grep -q \") Z\" /proc/" + pid +
           "/stat; do sleep 0.01; done'");
    return pid;
}

// An overlay on the drive mounted in a mount namespace of its own, and the
// log named through /proc/PID/root of a process in it.
scenario overlay_in_another_namespace(disk_stack &s)
{
    if (!supports_file_system("overlay"))
        return {"", "", "no overlay file system here"};
    scenario built = ext4_on_loop(s, s.loop(s.image(16)));
    if (!built.cannot.empty())
        return built;
    std::string mnt = built.log.substr(0, built.log.rfind('/'));
    std::string merged = s.file("merged");
    mkdir(merged.c_str(), 0700);
    std::string pid = process_in_another_namespace(s, "mount " + layers_in(mnt, mnt) + " overlay '" + merged + "'");
    if (pid.empty())
        return {"", "", "no overlay could be mounted in another mount namespace (or no unshare)"};
    return {built.drive, "/proc/" + pid + "/root" + merged + "/cf.jsonl", ""};
}

const stack_case stack_cases[] = {
    {"backing_file_of_the_loop_device",
     [](disk_stack &s) {
         std::string image = s.image(4);
         return scenario{s.loop(image), image, ""};
     },
     "the backing file of drive B: (/dev/loop"},
    {"hard_link_to_the_backing_file",
     [](disk_stack &s) {
         std::string image = s.image(4);
         link(image.c_str(), s.file("link").c_str());
         return scenario{s.loop(image), s.file("link"), ""};
     },
     "the backing file of drive B: (/dev/loop"},
    {"ext4_on_the_drive", [](disk_stack &s) { return ext4_on_loop(s, s.loop(s.image(16))); },
     "on a file system on drive B: (/dev/loop"},
    {"vfat_on_the_drive",
     [](disk_stack &s) {
         if (!has_program("mkfs.vfat") || !supports_file_system("vfat"))
             return scenario{"", "", "no vfat here (mkfs.vfat or the kernel's file system)"};
         std::string device = s.loop(s.image(16));
         std::string mnt = s.mounted(device, "vfat");
         return scenario{device, mnt + "/cf.jsonl", mnt.empty() ? "vfat cannot be mounted here" : ""};
     },
     "on a file system on drive B: (/dev/loop"},
    {"ext4_on_a_partition_of_the_drive",
     [](disk_stack &s) {
         std::string device = s.loop(s.image(16, true), true);
         if (device.empty() || !disk_stack::partitions_of(device))
             return scenario{"", "", "no partitions of a loop device here"};
         scenario built = ext4_on_loop(s, device + "p1");
         built.drive = device;
         return built;
     },
     "on a file system on drive B: (/dev/loop"},
    {"ext4_on_a_volume_over_the_drive",
     [](disk_stack &s) {
         if (access("/dev/mapper/control", F_OK) != 0 || !has_program("dmsetup"))
             return scenario{"", "", "no device mapper here (/dev/mapper/control or dmsetup is missing)"};
         std::string device = s.loop(s.image(16));
         std::string volume = s.volume(device);
         if (volume.empty())
             return scenario{"", "", "dmsetup could not make a volume"};
         scenario built = ext4_on_loop(s, volume);
         built.drive = device;
         return built;
     },
     "on a file system on drive B: (/dev/loop"},
    {"btrfs_subvolume_on_the_drive",
     [](disk_stack &s) {
         btrfs_drive b = btrfs_with_a_subvolume(s);
         if (!b.cannot.empty())
             return scenario{"", "", b.cannot};
         const std::string &device = b.device, &mnt = b.mnt;
         settle_btrfs(mnt);
         // A subvolume's files have a device number of their own, from the anonymous major 0.
         return scenario{device, mnt + "/sub/cf.jsonl", ""};
     },
     "on a file system on drive B: (/dev/loop"},
    {"overlay_whose_upper_folder_is_on_the_drive",
     [](disk_stack &s) {
         if (!supports_file_system("overlay"))
             return scenario{"", "", "no overlay file system here"};
         scenario built = ext4_on_loop(s, s.loop(s.image(16)));
         if (!built.cannot.empty())
             return built;
         std::string mnt = built.log.substr(0, built.log.rfind('/'));
         // Spaces in the names: the mount table writes them escaped.
         for (const char *folder : {"/lower dir", "/upper dir", "/work dir"})
             mkdir((mnt + folder).c_str(), 0700);
         std::string merged = s.mount("overlay", "merged dir",
                                      "-t overlay -o 'lowerdir=" + mnt + "/lower dir,upperdir=" + mnt +
                                          "/upper dir,workdir=" + mnt + "/work dir'");
         return scenario{built.drive, merged + "/cf.jsonl", merged.empty() ? "overlay cannot be mounted here" : ""};
     },
     "on a file system on drive B: (/dev/loop"},
    {"file_system_in_the_image_itself",
     [](disk_stack &s) {
         std::string image = s.image(16);
         scenario built = ext4_on_loop(s, s.loop(image));
         built.drive = image; // the drive reads the image file; the kernel mounts it through a loop device
         return built;
     },
     "on a file system on drive B: ("},
    {"image_file_itself",
     [](disk_stack &s) {
         std::string image = s.image(1);
         return scenario{image, image, ""};
     },
     "the image of drive B:"},
    {"lower_layer_file_of_an_image_read_through_an_overlay",
     [](disk_stack &s) { return image_through_an_overlay(s, false); }, "the image of drive B:"},
    {"upper_layer_file_of_an_image_copied_up", [](disk_stack &s) { return image_through_an_overlay(s, true); },
     "the image of drive B:"},
    {"overlay_whose_layers_are_named_relative_to_their_folder",
     [](disk_stack &s) { return overlay_on_the_drive(s, "mnt", true); },
     "on an overlay whose layer ./upper is named relative to the folder it was mounted from", cannot_tell},
    {"overlay_whose_upper_folder_was_renamed_after_the_mount",
     [](disk_stack &s) {
         scenario built = overlay_on_the_drive(s);
         if (built.cannot.empty())
             std::rename(s.file("mnt/upper").c_str(), s.file("mnt/upper.moved").c_str());
         return built;
     },
     "on an overlay whose layer /", cannot_tell, "/mnt/upper is not there (renamed or removed since the mount)"},
    {"overlay_under_a_mount_point_with_an_escaped_comma",
     [](disk_stack &s) { return overlay_on_the_drive(s, "mnt,1 x\\y"); }, "on a file system on drive B: (/dev/loop"},
    {"fuse_mount_of_the_image", [](disk_stack &s) { return fuse_mount_of_the_image(s, false); },
     "on a file system on drive B: ("},
    {"fuse_mount_whose_source_is_named_relative",
     [](disk_stack &s) { return fuse_mount_of_the_image(s, true); },
     "on a FUSE file system whose source (disk.img) cf cannot find", cannot_tell},
    {"overlay_in_another_mount_namespace", overlay_in_another_namespace,
     "on a mount that is not in cf's mount table (another mount namespace's, as through /proc/PID/root)", cannot_tell},
    {"folder_through_another_mount_namespace",
     [](disk_stack &s) {
         std::string device = s.loop(s.image(4));
         std::string pid = process_in_another_namespace(s, "true");
         if (device.empty() || pid.empty())
             return scenario{"", "", "no loop device, or no process in another mount namespace"};
         mkdir(s.file("logs").c_str(), 0700);
         return scenario{device, "/proc/" + pid + "/root" + s.file("logs") + "/cf.jsonl", ""};
     },
     "on a mount that is not in cf's mount table (another mount namespace's, as through /proc/PID/root)", cannot_tell},
    {"loop_device_whose_backing_file_was_removed_from_a_btrfs_subvolume",
     [](disk_stack &s) {
         btrfs_drive b = btrfs_with_a_subvolume(s);
         if (!b.cannot.empty())
             return scenario{"", "", b.cannot};
         const std::string &device = b.device, &mnt = b.mnt;
         std::string inner = mnt + "/sub/fs.img";
         run_command("truncate -s 16M " + inner);
         scenario built = ext4_on_loop(s, s.loop(inner), "inner");
         if (!built.cannot.empty())
             return built;
         unlink(inner.c_str()); // the loop device keeps it, with no name
         settle_btrfs(mnt);
         return scenario{device, built.log, ""};
     },
     "on a loop device whose backing file was removed from a file system cf cannot follow", cannot_tell},
};

// What a folder holds, so that a refused run is seen to leave nothing in it.
std::string listing_of(const std::string &path)
{
    return run_command("ls -a '" + path.substr(0, path.rfind('/')) + "' 2>&1");
}

// A log of one read of drive B: at `drive`, for the report to draw.
std::string log_of_a_read_of(const std::string &drive, const std::string &path)
{
    std::ofstream(path) << R"({"event":"start","time":"2026-12-22T10:00:00.000+01:00","drive":"B","path":)"
                        << nlohmann::json(drive).dump() << R"(,"first_sector":0,"last_sector":0,"sectors":1})" << "\n"
                        << R"({"event":"stop","time":"2026-12-22T10:00:01.000+01:00","by":"key","passes":1})" << "\n";
    return path;
}

class log_on_a_disk_stack : public testing::TestWithParam<stack_case> {
protected:
    // Runs `command` (standard error into a file) on the stack's target,
    // which it must refuse, and checks that it was refused as `option` with
    // the row's reason, and that the disk and the target's folder are as they were.
    void expect_refused(const std::string &command, const std::string &option)
    {
        bool target_was_there = access(s_.log.c_str(), F_OK) == 0;
        std::string listing = listing_of(s_.log);
        std::string before = stack_.settled_disk_bytes();
        std::string err = outside_ / "err";
        int status = std::system((command + " </dev/null >/dev/null 2>" + err).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        std::string said = read_file(err);
        EXPECT_EQ(said.rfind("cf: " + option + " " + s_.log + ": " + GetParam().says, 0), 0u) << said;
        EXPECT_NE(said.find(GetParam().ends), std::string::npos) << said;
        EXPECT_NE(said.find(GetParam().mentions), std::string::npos) << said;
        EXPECT_EQ(count_of(said, "\n"), 1u) << said;
        EXPECT_EQ(access(s_.log.c_str(), F_OK) == 0, target_was_there) << s_.log;
        EXPECT_EQ(listing_of(s_.log), listing);
        EXPECT_EQ(stack_.disk_bytes(), before);
    }

    // Builds the row's stack; false, the test skipped, where it cannot be.
    bool built()
    {
        if (!loop_devices_available()) {
            skip_ = "no loop devices here (they need root and /dev/loop-control)";
            return false;
        }
        s_ = GetParam().build(stack_);
        skip_ = s_.cannot;
        return s_.cannot.empty();
    }

    scratch_dir outside_; // for what the test keeps, apart from the stack's folders
    disk_stack stack_;
    scenario s_;
    std::string skip_;
};

TEST_P(log_on_a_disk_stack, is_refused_and_the_disk_keeps_its_bytes)
{
    if (!built())
        GTEST_SKIP() << skip_;
    ASSERT_NE(s_.drive, "");
    expect_refused(cf_binary + " -b '" + s_.drive + "' --log '" + s_.log + "'", "--log");
}

// The report's picture of a log that names the drive follows the same rules.
TEST_P(log_on_a_disk_stack, is_refused_as_the_picture_of_a_log_of_the_drive)
{
    if (!built())
        GTEST_SKIP() << skip_;
    ASSERT_NE(s_.drive, "");
    std::string log = log_of_a_read_of(s_.drive, outside_ / "night.jsonl");
    expect_refused(cf_binary + " --report " + log + " --svg '" + s_.log + "'", "--svg");
}

// A scan's map is held to the same rules as its log, both checked before the drive is read.
TEST_P(log_on_a_disk_stack, is_refused_as_a_scans_map_or_log)
{
    if (!built())
        GTEST_SKIP() << skip_;
    ASSERT_NE(s_.drive, "");
    expect_refused(cf_binary + " -b '" + s_.drive + "' --scan B --map '" + s_.log + "'", "--map");
    expect_refused(cf_binary + " -b '" + s_.drive + "' --scan B --log '" + s_.log + "'", "--log");
}

INSTANTIATE_TEST_SUITE_P(cases, log_on_a_disk_stack, testing::ValuesIn(stack_cases),
                         [](const auto &row) { return std::string(row.param.name); });

// Another partition of the same disk holds other bytes: the log may go there.
TEST(log_on_a_disk_stack, on_another_partition_of_the_disk_is_taken)
{
    if (!loop_devices_available())
        GTEST_SKIP() << "no loop devices here (they need root and /dev/loop-control)";
    disk_stack stack;
    std::string device = stack.loop(stack.image(16, true), true);
    if (device.empty() || !disk_stack::partitions_of(device))
        GTEST_SKIP() << "no partitions of a loop device here";
    std::string mnt = stack.mounted(device + "p2", "ext4");
    ASSERT_NE(mnt, "");
    std::string partition_bytes = sha256_of(device + "p1");
    std::string err = stack.file("err");
    auto cf = start_cf({"--terminal", "vt52", "-b", device + "p1", "--log", mnt + "/cf.jsonl"}, err);
    ASSERT_TRUE(started(*cf)) << read_file(err);
    std::size_t from = cf->output().size();
    cf->send("R");
    ASSERT_TRUE(cf->wait_for_output(outcome_bytes(""), from)) << cf->screen().dump();
    cf->send("x");
    ASSERT_TRUE(cf->wait_for_output("Enter Choice... ", from + 1));
    cf->send("Q");
    int status = cf->wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(err);
    std::vector<nlohmann::json> lines = json_lines(read_file(mnt + "/cf.jsonl"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front()["path"], device + "p1");
    EXPECT_EQ(sha256_of(device + "p1"), partition_bytes);
}

// A folder named through a link that another process swaps, again and
// again, between the drive's file system and a folder elsewhere that holds
// a file of the log's name: whichever the link names when cf opens the log,
// nothing is ever made on the drive, and the file elsewhere is never removed.
TEST(log_beside_a_swapped_folder, is_never_made_on_the_drive_and_removes_nothing_else)
{
    if (!loop_devices_available())
        GTEST_SKIP() << "no loop devices here (they need root and /dev/loop-control)";
    disk_stack stack;
    std::string device = stack.loop(stack.image(16));
    std::string mnt = device.empty() ? "" : stack.mounted(device, "ext4");
    if (mnt.empty())
        GTEST_SKIP() << "ext4 on a loop device cannot be made and mounted here";
    scratch_dir outside;
    std::string elsewhere = outside / "elsewhere", link = outside / "folder", err = outside / "err";
    mkdir(elsewhere.c_str(), 0700);
    std::ofstream(elsewhere + "/cf.jsonl") << "an unrelated file\n";
    ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
    std::string drive_listing = run_command("ls -a " + mnt), before = stack.settled_disk_bytes();

    std::atomic<bool> done{false};
    std::thread swapper([&] {
        std::string next = link + ".next";
        for (bool to_drive = true; !done; to_drive = !to_drive) {
            symlink((to_drive ? mnt : elsewhere).c_str(), next.c_str());
            std::rename(next.c_str(), link.c_str());
        }
    });
    int refused = 0, taken = 0;
    std::string command = cf_binary + " -b " + device + " --log " + link + "/cf.jsonl </dev/null >/dev/null 2>" + err;
    for (int run = 0; run < 300; ++run) {
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        (WEXITSTATUS(status) == 2 ? refused : taken) += 1;
        ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) << read_file(err);
        ASSERT_EQ(run_command("ls -a " + mnt), drive_listing) << "run " << run << ": " << read_file(err);
    }
    done = true;
    swapper.join();
    EXPECT_GT(refused, 0);
    EXPECT_GT(taken, 0);
    EXPECT_EQ(read_file(elsewhere + "/cf.jsonl"), "an unrelated file\n");
    EXPECT_EQ(stack.disk_bytes(), before);
}

// A picture named by a link to the image of a drive of its log, or by the
// image's own name: the link is no regular file, and renaming over the image
// would destroy the disk under test.
TEST(picture_of_a_log, is_never_renamed_over_a_drive_of_the_log)
{
    scratch_dir dir;
    scratch_image image(720);
    std::string log = log_of_a_read_of(image.path(), dir / "night.jsonl"), link = dir / "link.svg";
    ASSERT_EQ(symlink(image.path().c_str(), link.c_str()), 0);
    for (const auto &[svg, says] : {std::pair{link, "not a regular file; cf replaces only a regular file"},
                                    std::pair{image.path(), "the image of drive B:; cf never writes to a disk"}}) {
        std::string listing = run_command("ls -a " + dir.path());
        std::string err = dir / "err";
        int status = std::system((cf_binary + " --report " + log + " --svg " + svg + " >/dev/null 2>" + err).c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(read_file(err), "cf: --svg " + svg + ": " + says + "\n");
        std::remove(err.c_str());
        EXPECT_EQ(run_command("ls -a " + dir.path()), listing);
    }
}

// --- the screen's own stream, and what is neither file nor pipe ---

struct stream_case {
    const char *name;
    bool into_a_file; // cf's standard output, else the terminal
    const char *log;
    const char *says;
};

class log_into_the_screen : public testing::TestWithParam<stream_case> {};

TEST_P(log_into_the_screen, is_refused_before_anything_is_drawn)
{
    scratch_dir dir;
    std::string err = dir.file("err");
    std::string out = dir.file("out");
    std::string redirect = GetParam().into_a_file ? " >" + out : "";
    pty_session cf("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>" + err + redirect, cf_binary, "-b", "sim:", "--log",
                               GetParam().log});
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(read_file(err), std::string("cf: --log ") + GetParam().log + ": " + GetParam().says + "\n");
    EXPECT_EQ(count_of(cf.output(), "{"), 0u);
    EXPECT_EQ(read_file(out), "");
}

INSTANTIATE_TEST_SUITE_P(
    cases, log_into_the_screen,
    testing::Values(stream_case{"stdout_on_the_terminal", false, "/dev/stdout", "standard output, where the screen goes"},
                    stream_case{"the_terminal", false, "/dev/tty", "a terminal; the log goes to a file, a pipe or /dev/null"},
                    stream_case{"stdout_into_a_file", true, "/dev/stdout", "standard output, where the screen goes"},
                    stream_case{"stdout_by_its_descriptor", true, "/proc/self/fd/1",
                                "standard output, where the screen goes"}),
    [](const auto &row) { return std::string(row.param.name); });

// A refusal that comes after the log's own checks leaves no log file either:
// the file is made only once every check has passed.
TEST(refused_run, leaves_no_log_file)
{
    scratch_dir dir;
    scratch_image image(720);
    std::string log = dir.file("new.jsonl");
    std::string err = dir.file("err");
    int status = std::system((cf_binary + " -b " + image.path() + " --retries 2 --log " + log + " </dev/null >/dev/null 2>" + err).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(read_file(err).find("--retries"), std::string::npos) << read_file(err);
    EXPECT_NE(access(log.c_str(), F_OK), 0);
}

// The built-in A: is /dev/fd0, which a machine may lack: no regular file may
// take its place among the device nodes.
TEST(refused_run, makes_no_file_at_a_drive_node)
{
    scratch_dir dir;
    bool there = access("/dev/fd0", F_OK) == 0;
    std::string err = dir.file("err");
    int status = std::system((cf_binary + " -b sim: --log /dev/fd0 </dev/null >/dev/null 2>" + err).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(read_file(err).find("; cf never writes to a disk"), std::string::npos) << read_file(err);
    struct stat info;
    bool made = !there && stat("/dev/fd0", &info) == 0;
    EXPECT_FALSE(made);
    if (made && S_ISREG(info.st_mode))
        unlink("/dev/fd0"); // for the runs after this one
}

} // namespace
