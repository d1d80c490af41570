/*
 * Runs a program on a pseudo-terminal and follows it from the master side. Bytes read go through
 * read_some into both the raw output and the screen model, and the waits are loops that read in
 * short steps until a condition holds or time runs out. A stoppable session has two processes: the
 * direct child leads the session, reports the job's pid through a pipe and ends as the job did.
 * Reaping then concerns the direct child, state checks the job.
 */
#include "pty_session.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

namespace {

// The stat line holds the program's name in parentheses, and the name may itself hold spaces or a
// ')', so parsing starts after the last one. "7 (a) b) S 5" gives 5; a process that is gone gives
// -1.
pid_t parent_of(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return -1;
    char state = 0;
    long parent = -1;
    std::istringstream fields(text.substr(end + 1));
    fields >> state >> parent;
    return static_cast<pid_t>(parent);
}

void no_core_files()
{
    rlimit none{0, 0}; // tests end programs by SIGQUIT too
    setrlimit(RLIMIT_CORE, &none);
}

[[noreturn]] void start_program(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    setenv("TERM", "xterm", 1);
    no_core_files();
    execv(program.c_str(), argv.data());
    _exit(127);
}

// In the session leader: starts the program in a process group of its own, in
// the terminal's foreground, as a shell starts a job, and ends the way the
// program ended.  A stop signal then really stops the program: the kernel
// drops stop signals for an orphaned process group, and the session leader's
// own group is one.  Returns only in the program's process.
void run_as_job(int report_fd)
{
    // tcsetpgrp from a background group raises SIGTTOU, which would stop the caller. Ignored
    // signals stay ignored across exec, so the job restores the default before it returns.
    signal(SIGTTOU, SIG_IGN);
    pid_t job = fork();
    if (job < 0)
        _exit(125);
    if (job == 0) {
        close(report_fd);
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid());
        signal(SIGTTOU, SIG_DFL);
        return;
    }
    // Parent and job both set the group and the foreground, so it does not matter which runs
    // first: the job has the terminal before it execs and before its pid is reported.
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    if (write(report_fd, &job, sizeof job) != static_cast<ssize_t>(sizeof job))
        _exit(125);
    close(report_fd);
    // What the terminal sends its foreground is the job's business.
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN})
        signal(sig, SIG_IGN);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    // Dies by the job's own signal, so that wait_exit's status shows it. The signal may be ignored
    // since the loop above, or blocked, and raise would then not end the process.
    if (WIFSIGNALED(status)) {
        no_core_files();
        signal(WTERMSIG(status), SIG_DFL);
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_UNBLOCK, &all, nullptr);
        raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
}

} // namespace

pty_session::pty_session(const std::string &program, const std::vector<std::string> &args, bool stoppable)
{
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    // The modes as they stand before the program can touch them.
    tcgetattr(slave, &initial_modes_);
    int report[2] = {-1, -1};
    if (stoppable && pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    child_ = fork();
    if (child_ < 0)
        throw std::runtime_error("fork failed");
    if (child_ == 0) {
        close(master_);
        // login_tty starts a session with the slave as its controlling terminal and as descriptors
        // 0, 1 and 2; the tcsetpgrp calls on standard input rely on it.
        if (login_tty(slave) != 0)
            _exit(126);
        if (stoppable) {
            close(report[0]);
            run_as_job(report[1]);
        }
        start_program(program, args);
    }
    close(slave);
    pid_ = child_;
    if (stoppable) {
        // With this copy open, the read below could not see the end of the pipe. If the leader
        // exits before it reports, the read returns 0 and the constructor throws.
        close(report[1]);
        pid_t job = -1;
        ssize_t n = read(report[0], &job, sizeof job);
        close(report[0]);
        if (n != static_cast<ssize_t>(sizeof job) || job <= 0)
            throw std::runtime_error("the program's job did not start");
        pid_ = job;
    }
}

pty_session::~pty_session()
{
    // Once wait_exit has reaped the child, its pid may belong to another process, so nothing is
    // killed.
    if (!reaped_) {
        // A job is killed only while it is still the one its parent started:
        // once that parent has reaped it, its number may be another's.
        if (pid_ != child_ && parent_of(pid_) == child_)
            kill(pid_, SIGKILL);
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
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

void pty_session::resize(unsigned short rows, unsigned short columns)
{
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    if (ioctl(master_, TIOCSWINSZ, &size) != 0)
        throw std::runtime_error("cannot resize the terminal");
}

void pty_session::hang_up()
{
    close(master_);
    master_ = -1;
}

// False means no new bytes: a time-out, a session hung up, or a read that failed or met the end.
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
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0. The short reads also let conditions that change without any output, such as the
    // modes, be tested again.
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

bool pty_session::wait_for_modes(const std::function<bool(const termios &)> &done, std::chrono::milliseconds limit)
{
    return wait_for([&](const screen_model &) { return done(modes()); }, limit);
}

bool pty_session::wait_for_state(const std::function<bool(char)> &done, std::chrono::milliseconds limit)
{
    return wait_for([&](const screen_model &) { return done(process_state(pid_)); }, limit);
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
    // Reading goes on during the wait: a program blocked on a full terminal buffer would never
    // reach its end.
    for (;;) {
        int status = 0;
        pid_t done = waitpid(child_, &status, WNOHANG);
        if (done == child_) {
            reaped_ = true;
            // The program's last output may still lie in the terminal, so it is taken before the
            // status is returned.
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

char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t end = text.rfind(')');
    // In "12 (cf) S 1" the letter stands two places after the ')'.
    return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}
