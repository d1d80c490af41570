/*
 * Runs a program as a child process whose standard streams and file limit are the test's choice.
 * The constructor forks, rearranges the descriptors in the child and executes the program; the
 * parent keeps the write end of the key pipe for send and end_keys. Waiting is done by polling
 * every 2 ms, and the destructor kills a child that wait_exit has not collected.
 */
#include "bare_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// In the child: `path` on descriptor `fd`, appended, or `fd` closed.
void put_stream(int fd, const std::string &path)
{
    if (path.empty()) {
        close(fd);
        return;
    }
    int opened = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (opened < 0 || dup2(opened, fd) < 0)
        _exit(126);
    // With standard input closed, open returns 0, the lowest free number; closing it after dup2
    // leaves standard input closed again.
    if (opened != fd)
        close(opened);
}

} // namespace

bare_process::bare_process(const std::string &program, const std::vector<std::string> &args,
                           const bare_streams &streams)
{
    int ends[2] = {-1, -1};
    if (streams.keys && pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (streams.keys) {
            if (dup2(ends[0], STDIN_FILENO) < 0)
                _exit(126);
        } else {
            close(STDIN_FILENO);
        }
        put_stream(STDOUT_FILENO, streams.out);
        put_stream(STDERR_FILENO, streams.err);
        // Descriptors inherited from the test process would otherwise stay open in the program and
        // use up its limit.
        close_range(3, ~0U, 0);
        if (streams.open_files > 0) {
            // The limit counts the standard streams too: with 4, the highest descriptor possible
            // is 3.
            rlimit limit{static_cast<rlim_t>(streams.open_files), static_cast<rlim_t>(streams.open_files)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                _exit(126);
        }
        // An ignored signal stays ignored across execv, so the default action is set explicitly.
        signal(SIGPIPE, SIG_DFL);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (streams.keys) {
        // The parent holds just the write end, so closing that in end_keys is what the child sees
        // as end of input.
        close(ends[0]);
        keys_ = ends[1];
    }
}

bare_process::~bare_process()
{
    end_keys();
    // A collected pid may already belong to another process and must not be killed.
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void bare_process::send(const std::string &keys)
{
    if (keys_ < 0 || write(keys_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("cannot send the keys");
}

void bare_process::end_keys()
{
    if (keys_ >= 0)
        close(keys_);
    keys_ = -1;
}

int bare_process::wait_exit(std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        // The raw wait status is returned, so exit code 3 arrives as 768. It can be collected
        // once: a later call runs to its limit and returns -1.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return status;
        }
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string bare_process::descriptor(int fd) const
{
    char target[4096];
    std::string link = "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

bool bare_process::wait_for_open(const std::string &path, std::chrono::milliseconds limit) const
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int fd = 0; fd < 64; ++fd)
            if (descriptor(fd) == path)
                return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
