#include "e2e_support.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

scratch_image::scratch_image(std::size_t sectors)
{
    char name[] = "/var/tmp/cf_e2e_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) {
        path_ = name;
        std::string sector(512, '\xA5');
        for (std::size_t i = 0; i < sectors; ++i)
            if (write(fd, sector.data(), sector.size()) != 512)
                break;
        close(fd);
        remember();
    }
}

scratch_image::~scratch_image()
{
    if (!path_.empty() && access(path_.c_str(), F_OK) == 0) {
        struct stat info;
        stat(path_.c_str(), &info);
        EXPECT_EQ(sha256_of(path_), sha256_) << path_ << " was changed";
        EXPECT_EQ(info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec, mtime_ns_) << path_ << " was written";
    }
    unlink(path_.c_str());
}

void scratch_image::remember()
{
    struct stat info;
    stat(path_.c_str(), &info);
    mtime_ns_ = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    sha256_ = sha256_of(path_);
}

std::string sha256_of(const std::string &path)
{
    std::string sum = run_command("sha256sum " + path);
    return sum.substr(0, sum.find(' '));
}

std::vector<int> access_modes(pid_t pid, const std::string &path)
{
    std::vector<int> modes;
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    for (int fd = 0; fd < 256; ++fd) {
        char target[512];
        std::string link = dir + "/" + std::to_string(fd);
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != path)
            continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
        std::string key, value;
        while (info >> key >> value)
            if (key == "flags:")
                modes.push_back(static_cast<int>(std::stoul(value, nullptr, 8)) & O_ACCMODE);
    }
    return modes;
}





long voluntary_switches(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = -1;
    while (status >> key)
        if (key == "voluntary_ctxt_switches:" && status >> value)
            break;
    return value;
}

bool loop_devices_available() { return geteuid() == 0 && access("/dev/loop-control", R_OK | W_OK) == 0; }

std::string attach_loop_device(const std::string &file)
{
    // Tests running side by side may race for the same free device: try again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        std::string device = run_command("losetup --find --show --read-only --direct-io=on " + file + " 2>/dev/null");
        if (device.rfind("/dev/loop", 0) == 0)
            return device;
        usleep(50000);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}
