// Where the log may go, tried with the real binary on real disks: never onto
// a drive under test, whatever stands between (a loop device's backing file,
// a file system on the drive, on one of its partitions, on a volume built on
// it, on btrfs, under an overlay), never into the screen, never a file left
// behind by a refused run.
#include "e2e_support.h"
#include "support/json_lines.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

bool supports_file_system(const std::string &type)
{
    std::ifstream known("/proc/filesystems");
    for (std::string line; std::getline(known, line);)
        if (line.substr(line.find('\t') + 1) == type)
            return true;
    return false;
}

bool has_program(const std::string &name) { return run_command("command -v " + name) != ""; }

// Loop devices, partitions, volumes, file systems and mounts made for one
// test, each undone at its end, the last made first.
class disk_stack {
public:
    ~disk_stack()
    {
        run_command("sync");
        for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo)
            run_command(*undo + " 2>/dev/null");
    }

    std::string file(const std::string &name) const { return dir_.file(name); }

    // A sparse image of `megabytes`, the disk under test whose bytes are
    // checked; `partitioned`, with two partitions in an MBR.
    std::string image(int megabytes, bool partitioned = false)
    {
        image_ = file("disk.img");
        run_command("truncate -s " + std::to_string(megabytes) + "M " + image_);
        if (partitioned) {
            std::string table = entry(2048, 12288) + entry(16384, 12288) + std::string(32, '\0') + "\x55\xaa";
            std::ofstream(image_, std::ios::in | std::ios::out | std::ios::binary).seekp(446).write(table.data(), 66);
        }
        return image_;
    }

    // The bytes of the disk as the kernel will have written them.
    std::string disk_bytes() const
    {
        run_command("sync");
        return sha256_of(image_);
    }

    // A writable loop device over `backing`, so that a file system on it can take a log.
    std::string loop(const std::string &backing, bool partitions = false)
    {
        std::string device = attach_loop_device(backing, partitions ? "--partscan" : "");
        if (!device.empty())
            undo_.push_back("losetup -d " + device);
        return device;
    }

    // Whether the partitions of `loop` are there; where the kernel reads no
    // MBR, they are added as the table has them.
    static bool partitions_of(const std::string &loop)
    {
        if (access((loop + "p2").c_str(), F_OK) != 0)
            run_command("addpart " + loop + " 1 2048 12288 && addpart " + loop + " 2 16384 12288");
        return access((loop + "p1").c_str(), F_OK) == 0 && access((loop + "p2").c_str(), F_OK) == 0;
    }

    // A file system of `type` on `device`, mounted on a new folder; "" when it cannot be.
    std::string mounted(const std::string &device, const std::string &type, const std::string &name = "mnt")
    {
        // ext4's inode tables are zeroed now, not by the kernel's lazy-init
        // thread after the mount, which would change the disk's bytes between
        // the test's two looks at them.
        std::string quiet = type == "btrfs"  ? " -q -f "
                            : type == "ext4" ? " -q -F -E lazy_itable_init=0,lazy_journal_init=0 "
                                             : " ";
        if (run_command("mkfs." + type + quiet + device + " >/dev/null 2>&1 && echo made") != "made")
            return {};
        return mount(device, name, "");
    }

    std::string mount(const std::string &source, const std::string &name, const std::string &how)
    {
        std::string point = file(name);
        mkdir(point.c_str(), 0700);
        if (run_command("mount " + how + " '" + source + "' '" + point + "' 2>/dev/null && echo mounted") != "mounted")
            return {};
        undo_.push_back("umount '" + point + "'");
        return point;
    }

    // A device-mapper volume laid straight over all of `device`.
    std::string volume(const std::string &device)
    {
        std::string name = "cf_test_" + std::to_string(getpid()) + "_" + std::to_string(undo_.size());
        std::string sectors = run_command("blockdev --getsz " + device);
        if (run_command("dmsetup create " + name + " --table '0 " + sectors + " linear " + device +
                        " 0' 2>/dev/null && echo made") != "made")
            return {};
        undo_.push_back("dmsetup remove " + name);
        return "/dev/mapper/" + name;
    }

private:
    static std::string entry(unsigned first, unsigned sectors)
    {
        std::string e(16, '\0');
        e[4] = '\x83'; // Linux
        for (int i = 0; i < 4; ++i) {
            e[8 + i] = static_cast<char>(first >> (8 * i));
            e[12 + i] = static_cast<char>(sectors >> (8 * i));
        }
        return e;
    }

    scratch_dir dir_;
    std::string image_;
    std::vector<std::string> undo_;
};

struct scenario {
    std::string drive, log;
    std::string cannot; // why it cannot be built here: the case is skipped, saying so
};

struct stack_case {
    const char *name;
    scenario (*build)(disk_stack &);
    const char *says;
};

scenario ext4_on_loop(disk_stack &s, const std::string &device)
{
    if (device.empty())
        return {"", "", "no loop device could be set up"};
    std::string mnt = s.mounted(device, "ext4");
    return {device, mnt + "/cf.jsonl", mnt.empty() ? "ext4 cannot be made and mounted here" : ""};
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
         if (!has_program("mkfs.btrfs") || !supports_file_system("btrfs"))
             return scenario{"", "", "no btrfs here (mkfs.btrfs or the kernel's file system)"};
         std::string device = s.loop(s.image(128));
         std::string mnt = s.mounted(device, "btrfs");
         if (mnt.empty() || run_command("btrfs subvolume create " + mnt + "/sub >/dev/null && echo made") != "made")
             return scenario{"", "", "btrfs cannot be made and mounted here"};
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
};

class log_on_a_disk_stack : public testing::TestWithParam<stack_case> {};

TEST_P(log_on_a_disk_stack, is_refused_and_the_disk_keeps_its_bytes)
{
    if (!loop_devices_available())
        GTEST_SKIP() << "no loop devices here (they need root and /dev/loop-control)";
    disk_stack stack;
    scenario s = GetParam().build(stack);
    if (!s.cannot.empty())
        GTEST_SKIP() << s.cannot;
    ASSERT_NE(s.drive, "");
    bool log_was_there = access(s.log.c_str(), F_OK) == 0;
    std::string before = stack.disk_bytes();
    std::string err = stack.file("err");
    int status = std::system((cf_binary + " -b " + s.drive + " --log '" + s.log + "' </dev/null >/dev/null 2>" + err).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::string said = read_file(err);
    EXPECT_EQ(said.rfind("cf: --log " + s.log + ": " + GetParam().says, 0), 0u) << said;
    EXPECT_NE(said.find("; cf never writes to a disk\n"), std::string::npos) << said;
    EXPECT_EQ(count_of(said, "\n"), 1u) << said;
    EXPECT_EQ(access(s.log.c_str(), F_OK) == 0, log_was_there) << s.log;
    EXPECT_EQ(stack.disk_bytes(), before);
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
