#include "disk_stack.h"

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string entry(unsigned first, unsigned sectors)
{
    std::string e(16, '\0');
    e[4] = '\x83'; // Linux
    for (int i = 0; i < 4; ++i) {
        e[8 + i] = static_cast<char>(first >> (8 * i));
        e[12 + i] = static_cast<char>(sectors >> (8 * i));
    }
    return e;
}

} // namespace

bool supports_file_system(const std::string &type)
{
    std::ifstream known("/proc/filesystems");
    for (std::string line; std::getline(known, line);)
        if (line.substr(line.find('\t') + 1) == type)
            return true;
    return false;
}

bool has_program(const std::string &name) { return run_command("command -v " + name) != ""; }

disk_stack::~disk_stack()
{
    run_command("sync");
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo)
        run_command(*undo + " 2>/dev/null");
}

std::string disk_stack::image(int megabytes, bool partitioned, const std::string &name)
{
    image_ = file(name);
    run_command("truncate -s " + std::to_string(megabytes) + "M '" + image_ + "'");
    if (partitioned) {
        std::string table = entry(2048, 12288) + entry(16384, 12288) + std::string(32, '\0') + "\x55\xaa";
        std::ofstream(image_, std::ios::in | std::ios::out | std::ios::binary).seekp(446).write(table.data(), 66);
    }
    return image_;
}

std::string disk_stack::disk_bytes() const
{
    // Twice: a file system on a loop device over a file of another one
    // reaches the outer one's disk only at the second.
    run_command("sync; sync");
    return sha256_of(image_);
}

std::string disk_stack::settled_disk_bytes() const
{
    // A file system just made may still write on its own after a sync (btrfs
    // frees what its set-up left in a later transaction): the disk is looked
    // at until two looks agree, so that only cf could change it after.
    std::string bytes = disk_bytes();
    for (int look = 0; look < 50; ++look) {
        std::string again = disk_bytes();
        if (again == bytes)
            break;
        bytes = again;
    }
    return bytes;
}

void settle_btrfs(const std::string &mount_point)
{
    // btrfs deletes the block groups its set-up emptied (mkfs's first
    // chunks among them) from a thread of its own, some time after a
    // commit; on a loaded machine that came between the test's two looks
    // at the disk.  A balance of empty chunks does it now, and waits.
    run_command("sync -f '" + mount_point + "'; btrfs balance start -dusage=0 -musage=0 '" + mount_point +
                "' >/dev/null 2>&1; sync -f '" + mount_point + "'");
}

std::string disk_stack::loop(const std::string &backing, bool partitions)
{
    std::string device = attach_loop_device(backing, partitions ? "--partscan" : "");
    if (!device.empty())
        undo_.push_back("losetup -d " + device);
    return device;
}

bool disk_stack::partitions_of(const std::string &loop)
{
    if (access((loop + "p2").c_str(), F_OK) != 0)
        run_command("addpart " + loop + " 1 2048 12288 && addpart " + loop + " 2 16384 12288");
    return access((loop + "p1").c_str(), F_OK) == 0 && access((loop + "p2").c_str(), F_OK) == 0;
}

std::string disk_stack::mounted(const std::string &device, const std::string &type, const std::string &name)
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

std::string disk_stack::mount(const std::string &source, const std::string &name, const std::string &how,
                              const std::string &from)
{
    std::string point = file(name);
    mkdir(point.c_str(), 0700);
    // Without access times, an overlay's too (it keeps its layers' own
    // atime settings out): the test's own listings of its folders would
    // otherwise have the kernel write them onto the disk it checks.
    if (run_command("cd '" + from + "' && mount -o noatime " + how + " '" + source + "' '" + point +
                    "' 2>/dev/null && echo mounted") != "mounted")
        return {};
    undo_.push_back("umount '" + point + "'");
    return point;
}

std::string disk_stack::volume(const std::string &device)
{
    std::string name = "cf_test_" + std::to_string(getpid()) + "_" + std::to_string(undo_.size());
    std::string sectors = run_command("blockdev --getsz " + device);
    if (run_command("dmsetup create " + name + " --table '0 " + sectors + " linear " + device +
                    " 0' 2>/dev/null && echo made") != "made")
        return {};
    undo_.push_back("dmsetup remove " + name);
    return "/dev/mapper/" + name;
}

bool wait_for_file(const std::string &path, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    struct stat info;
    while (stat(path.c_str(), &info) != 0 || info.st_size == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
