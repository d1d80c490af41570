#include "pty_session.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

pty_session::pty_session(const std::string &program, const std::vector<std::string> &args)
{
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0)
        throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        setenv("TERM", "xterm", 1);
        rlimit no_core{0, 0}; // tests end it by SIGQUIT too
        setrlimit(RLIMIT_CORE, &no_core);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
}

pty_session::~pty_session()
{
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
        close(master_);
}

void pty_session::send(const std::string &keys)
{
    std::size_t done = 0;
    while (done < keys.size()) {
        ssize_t n = write(master_, keys.data() + done, keys.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("cannot type into the terminal");
        done += static_cast<std::size_t>(n);
    }
}

void pty_session::hang_up()
{
    close(master_);
    master_ = -1;
}

bool pty_session::read_some(int timeout_ms)
{
    if (master_ < 0)
        return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0)
        return false;
    char bytes[4096];
    ssize_t n = read(master_, bytes, sizeof bytes);
    if (n <= 0)
        return false;
    std::string chunk(bytes, static_cast<std::size_t>(n));
    output_ += chunk;
    screen_.feed(chunk);
    return true;
}

bool pty_session::wait_for(const std::function<bool(const screen_model &)> &done, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done(screen_)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        read_some(20);
    }
    return true;
}

bool pty_session::wait_for_output(const std::string &text, std::size_t from, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (output_.find(text, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        read_some(20);
    }
    return true;
}

void pty_session::pump(std::chrono::milliseconds duration)
{
    auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        read_some(10);
}

int pty_session::wait_exit(std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            while (read_some(0)) {
            }
            return status;
        }
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        read_some(10);
    }
}

termios pty_session::modes() const
{
    termios t{};
    tcgetattr(master_, &t);
    return t;
}
