#include "reports/log_writer.h"

#include "exits/exit_paths.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

namespace {

int log_fd = -1;
log_kind kind = log_kind::file;
long page = 4096;
int write_error = 0;
bool cut_line_left = false;
std::uint64_t left_out_since = 0;
std::uint64_t left_out_in_all = 0;

// The end of a line that a pipe took only in part: it goes out before anything else.
char rest[longest_log_line];
std::size_t rest_length = 0;

// A reader that goes away must not end the run: the write then fails with
// EPIPE, and the signal it raised is taken back.
ssize_t write_to_log(const char *bytes, std::size_t length)
{
    if (kind != log_kind::pipe)
        return write(log_fd, bytes, length);
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe_signal, &before);
    ssize_t n = write(log_fd, bytes, length);
    int error = errno;
    if (n < 0 && error == EPIPE) {
        timespec at_once{};
        sigtimedwait(&pipe_signal, nullptr, &at_once);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return n;
}

// Closes the log for good; a file keeps none of the line it took in part.
void give_up(int error, std::size_t written_of_line)
{
    write_error = error;
    if (kind == log_kind::file && written_of_line > 0) {
        struct stat info;
        cut_line_left = fstat(log_fd, &info) != 0 || info.st_size < static_cast<off_t>(written_of_line) ||
                        ftruncate(log_fd, info.st_size - static_cast<off_t>(written_of_line)) != 0;
    }
    close(log_fd);
    log_fd = -1;
}

// Writes as much as the descriptor takes now; returns how much that was.
std::size_t write_now(const char *bytes, std::size_t length, std::size_t written_before)
{
    std::size_t done = 0;
    while (done < length && log_fd >= 0) {
        ssize_t n = write_to_log(bytes + done, length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR && !exiting_from_signal()) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            give_up(n < 0 ? errno : ENOSPC, written_before + done);
        }
    }
    return done;
}

bool rest_goes_out()
{
    std::size_t n = write_now(rest, rest_length, 0);
    std::memmove(rest, rest + n, rest_length - n);
    rest_length -= n;
    return rest_length == 0 && log_fd >= 0;
}

// Whether the pipe has room for the whole line now.  Up to PIPE_BUF bytes a
// write is whole or refused; a longer one is let through only when the
// pipe's free pages hold it for certain, counting each page in use as if
// half of it were empty.
bool pipe_takes(std::size_t length)
{
    if (kind != log_kind::pipe || length <= PIPE_BUF)
        return true;
    int unread = 0;
    int capacity = fcntl(log_fd, F_GETPIPE_SZ);
    if (capacity <= 0 || ioctl(log_fd, FIONREAD, &unread) != 0)
        return false;
    auto pages = [](long bytes) { return (bytes + page - 1) / page; };
    return 2 * pages(unread) + 1 + pages(static_cast<long>(length)) + 1 <= capacity / page;
}

} // namespace

void start_log_lines(int fd, log_kind of_kind)
{
    if (log_fd >= 0)
        close(log_fd);
    log_fd = fd;
    kind = of_kind;
    page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    write_error = 0;
    cut_line_left = false;
    left_out_since = left_out_in_all = 0;
    rest_length = 0;
}

bool log_lines_open() { return log_fd >= 0; }

void stop_log_lines()
{
    if (log_fd >= 0)
        close(log_fd);
    log_fd = -1;
}

void put_log_line(const char *bytes, std::size_t length)
{
    if (log_fd < 0)
        return;
    if (!rest_goes_out() || !pipe_takes(length)) {
        leave_out_line();
        return;
    }
    std::size_t done = write_now(bytes, length, 0);
    if (log_fd < 0)
        return;
    if (done == 0) {
        leave_out_line();
        return;
    }
    std::memcpy(rest, bytes + done, length - done);
    rest_length = length - done;
    left_out_since = 0;
}

void leave_out_line()
{
    if (log_fd < 0)
        return;
    ++left_out_since;
    ++left_out_in_all;
}

std::uint64_t lines_left_out_since() { return left_out_since; }

std::uint64_t lines_left_out() { return left_out_in_all; }

int log_write_error() { return write_error; }

bool log_ends_in_a_cut_line() { return cut_line_left; }

bool log_file_removed()
{
    struct stat info;
    return log_fd >= 0 && kind == log_kind::file && fstat(log_fd, &info) == 0 && info.st_nlink == 0;
}

} // namespace linux_layer
