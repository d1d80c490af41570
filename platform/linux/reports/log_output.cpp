#include "reports/log_output.h"

#include "exits/exit_paths.h"
#include "reports/log_fields.h"
#include "reports/log_format.h"
#include "text/report_text.h"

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
log_output_results *found = nullptr;
std::uint64_t left_out_since = 0; // by this side, since the last line out

// A line with its left_out field added.
char told[longest_log_line];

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
    found->write_error = error;
    if (kind == log_kind::file && written_of_line > 0) {
        struct stat info;
        found->cut_line_left = fstat(log_fd, &info) != 0 || info.st_size < static_cast<off_t>(written_of_line) ||
                               ftruncate(log_fd, info.st_size - static_cast<off_t>(written_of_line)) != 0;
    }
    end_log_output();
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

void leave_out(std::uint64_t missed)
{
    left_out_since = missed + 1;
    found->left_out.fetch_add(1, std::memory_order_relaxed);
}

// Whole, or none of it: false when it is left out.
bool put_out(const char *bytes, std::size_t length)
{
    if (!rest_goes_out() || !pipe_takes(length))
        return false;
    std::size_t done = write_now(bytes, length, 0);
    if (log_fd < 0)
        return true; // given up: it counts among no lines left out
    if (done == 0)
        return false;
    std::memcpy(rest, bytes + done, length - done);
    rest_length = length - done;
    return true;
}

} // namespace

void begin_log_output(int fd, log_kind of_kind, log_output_results &results)
{
    if (log_fd >= 0)
        close(log_fd);
    log_fd = fd;
    kind = of_kind;
    page = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    found = &results;
    left_out_since = 0;
    rest_length = 0;
}

void output_log_line(const char *bytes, std::size_t length, std::uint64_t left_out_before)
{
    if (log_fd < 0)
        return;
    std::uint64_t missed = left_out_since + left_out_before;
    if (missed > 0) {
        // The lines that found no room are counted on the next one out, as its last field.
        report_text text(told, sizeof told);
        for (std::size_t i = 0; i + 2 < length; ++i) // all but the closing brace and the newline
            text.add(bytes[i]);
        next_key(text, log_format::key::left_out).number(missed).add('}').add('\n');
        if (text.overflowed()) {
            leave_out(missed); // never half a line
            return;
        }
        bytes = text.data();
        length = text.size();
    }
    if (put_out(bytes, length))
        left_out_since = 0;
    else if (log_fd >= 0)
        leave_out(missed);
}

bool log_output_removed()
{
    struct stat info;
    return log_fd >= 0 && kind == log_kind::file && fstat(log_fd, &info) == 0 && info.st_nlink == 0;
}

void end_log_output()
{
    if (log_fd >= 0)
        close(log_fd);
    log_fd = -1;
    if (found)
        found->closed = true;
}

void keep_log_output_results_in(log_output_results &results)
{
    results.write_error = found->write_error.load();
    results.cut_line_left = found->cut_line_left.load();
    results.left_out = found->left_out.load();
    results.closed = found->closed.load();
    found = &results;
}

int log_output_descriptor() { return log_fd; }

log_kind log_output_kind() { return kind; }

void hand_log_output_over()
{
    if (log_fd >= 0)
        close(log_fd);
    log_fd = -1;
    found = nullptr;
}

} // namespace linux_layer
