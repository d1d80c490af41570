/*
 * Helpers that let a test watch cf from outside and judge what it left behind. Scratch images are
 * fingerprinted when made and compared when destroyed; /proc shows what a running process has
 * open, is blocked in and has written; the bytes a terminal returned are cut into outcome lines.
 * start_cf yields the session whose pid and output those checks take, while run_cf runs cf to its
 * end and returns status and messages.
 */
#include "e2e_support.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <regex>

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
        // Only after the last write, since writing moves the modification time being recorded.
        remember();
    }
}

scratch_image::~scratch_image()
{
    // An empty path means mkstemp failed. An image the test itself removed is not compared either.
    if (!path_.empty() && access(path_.c_str(), F_OK) == 0) {
        struct stat info;
        stat(path_.c_str(), &info);
        EXPECT_EQ(sha256_of(path_), sha256_) << path_ << " was changed";
        // The time also catches a write that put the same bytes back, which the hash cannot see.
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

// Compares each descriptor's /proc link with the path as text, so the path must be spelled as the
// kernel reports it. The flags in fdinfo are octal: 0100002 masked with O_ACCMODE gives 2, O_RDWR.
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
    // Stays -1 when the status file cannot be read, as for a process that is gone.
    long value = -1;
    while (status >> key)
        if (key == "voluntary_ctxt_switches:" && status >> value)
            break;
    return value;
}

bool loop_devices_available() { return geteuid() == 0 && access("/dev/loop-control", R_OK | W_OK) == 0; }

std::string attach_loop_device(const std::string &file, const std::string &options)
{
    // Tests running side by side may race for the same free device: try again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        std::string device = run_command("losetup --find --show " + options + " " + file + " 2>/dev/null");
        if (device.rfind("/dev/loop", 0) == 0)
            return device;
        usleep(50000);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

std::unique_ptr<pty_session> start_cf(const std::vector<std::string> &args, const std::string &err, bool stoppable)
{
    // The shell takes cf_binary as $0 and the arguments as "$@", so they are not parsed again; err
    // is part of the command text and is. Because of exec, cf replaces the shell and keeps its
    // pid, which the /proc checks rely on.
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" 2>" + err, cf_binary};
    shell.insert(shell.end(), args.begin(), args.end());
    return std::make_unique<pty_session>("/bin/sh", shell, stoppable);
}

std::vector<std::string> outcome_lines(const std::string &output, std::size_t from)
{
    static const std::regex line("\r([A-Za-z -]{30})\r");
    std::vector<std::string> lines;
    std::string rest = output.substr(from);
    for (std::sregex_iterator i(rest.begin(), rest.end(), line), end; i != end; ++i) {
        std::string text = (*i)[1];
        // For a line of blanks the search gives npos, and npos + 1 wraps to 0, so the whole text
        // is erased and "" is recorded.
        text.erase(text.find_last_not_of(' ') + 1);
        if (text != "Press any key to terminate...")
            lines.push_back(text);
    }
    return lines;
}

split_run split(const std::string &output)
{
    split_run run;
    std::size_t begin = output.find("\rPress any key to terminate...\r");
    EXPECT_NE(begin, std::string::npos);
    begin = output.find('\n', begin) + 1; // the terminal has put a carriage return before it
    run.before = output.substr(0, begin);
    std::size_t at = begin;
    // One outcome is 32 bytes: a carriage return, 30 columns, a carriage return. The first place
    // that does not fit this frame starts the part after.
    while (at + 32 <= output.size() && output[at] == '\r' && output[at + 31] == '\r') {
        std::string text = output.substr(at + 1, 30);
        text.erase(text.find_last_not_of(' ') + 1);
        run.outcomes.push_back(text);
        at += 32;
    }
    run.after = output.substr(at);
    return run;
}

bool waiting_for_a_key(pid_t pid)
{
    // The system call a blocked process is in, and its arguments: "0 0x0 ..." is read(0, ...) on x86-64.
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    // For a process that is not blocked the file says "running": reading the number fails,
    // descriptor stays empty, and the answer is false whatever number then holds.
    long number = -1;
    std::string descriptor;
    file >> number >> descriptor;
    return number == SYS_read && descriptor == "0x0";
}

namespace {

long io_count(pid_t pid, const std::string &name)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/io");
    std::string field;
    long value = -1;
    while (file >> field >> value)
        if (field == name + ":")
            return value;
    return -1;
}

} // namespace

long reads_made(pid_t pid) { return io_count(pid, "syscr"); }

bool all_output_read(const pty_session &cf)
{
    const std::string &out = cf.output();
    // If cf writes "ab\n", 3 bytes, the terminal delivers "ab\r\n", 4 bytes; less one newline that
    // is 3 again. An unreadable count is -1 and never matches.
    long received = static_cast<long>(out.size() - count_of(out, "\n"));
    return io_count(cf.pid(), "wchar") == received;
}

int exit_status(int wait_status)
{
    EXPECT_TRUE(WIFEXITED(wait_status)) << "wait status " << wait_status;
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

finished_run run_cf(const scratch_dir &dir, const std::string &args)
{
    // timeout sends TERM after 60 seconds and KILL 5 seconds later; a run ended by the TERM gives
    // status 124.
    std::string command = "timeout -k 5 60 " + cf_binary + " " + args + " </dev/null >" + dir.file("out") + " 2>" +
                          dir.file("err");
    int status = exit_status(std::system(command.c_str()));
    return {status, read_file(dir.file("err"))};
}
