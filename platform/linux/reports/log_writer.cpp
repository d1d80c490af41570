#include "reports/log_writer.h"

#include "clock/clocks.h"
#include "reports/log_queue.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace linux_layer {

// Why a process and not a thread: a write that a FUSE daemon holds waits in
// the kernel where not even SIGKILL ends it, and a process is not reaped
// while one of its threads still waits so.  cf would restore the terminal
// and then never end.  A process of its own may wait there as long as it
// must: cf ends without it, and the kernel kills it with cf.
//
// Signal handlers: the way out (report_at_exit) may run in a handler that
// interrupted the read loop anywhere, even inside put_log_line.  All it does
// here is put its lines into the queue and wait for the writer: atomics
// without a lock, futex and clock calls, waitpid and nanosleep, which are
// all safe there.  No handler that logs ever returns to the code it
// interrupted (it ends cf), so a line the loop was putting in, half copied
// and not yet counted in the queue's head, is only written over.

namespace {

// The memory cf and the writer share, made before the writer starts.
struct shared_log {
    log_queue queue;
    log_output_results results;
    std::atomic<int> closing{0};   // the way out has begun: write what is queued, then end
    std::atomic<int> abandoned{0}; // cf has stopped waiting: write nothing more
    std::atomic<int> finished{0};  // every line done with and the descriptor closed
    // When the writer began the line it is writing, on the monotonic clock; 0 between lines.
    std::atomic<std::int64_t> writing_since_ns{0};
};

log_output_results own_results; // while cf writes the lines itself
log_output_results *results = &own_results;
shared_log *shared = nullptr;
pid_t writer = -1;
bool open_now = false;
bool drained = false;

// The lines the queue had no room for (or that were too long for their
// buffer): since the last line queued, and in all.
std::uint64_t left_out_here = 0;
std::uint64_t left_out_here_in_all = 0;
std::uint64_t not_written = 0;

// The line the writer takes out of the queue.
char taken[longest_log_line];

[[noreturn]] void write_lines_until_the_end(pid_t parent)
{
    // cf's handlers are for cf: every signal waits here, and cf's end ends this process too.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(0);
    prctl(PR_SET_NAME, "cf log writer");
    // Nothing else of cf's stays open here: not the terminal, which would
    // otherwise outlive cf, nor a drive.
    int fd = log_output_descriptor();
    if (fd > 0)
        close_range(0, static_cast<unsigned>(fd) - 1, 0);
    close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);

    log_queue &queue = shared->queue;
    while (!shared->abandoned.load()) {
        std::size_t length;
        std::uint64_t left_out_before;
        if (queue.take(taken, sizeof taken, length, left_out_before)) {
            shared->writing_since_ns = monotonic_clock::now().time_since_epoch().count();
            output_log_line(taken, length, left_out_before);
            shared->writing_since_ns = 0;
            queue.done_with_line();
        } else if (shared->closing.load()) {
            break;
        } else {
            queue.sleep_until_a_line(shared->closing);
        }
    }
    if (!shared->abandoned.load()) {
        shared->results.removed = log_output_removed();
        end_log_output();
        shared->finished = 1;
    }
    _exit(0);
}

void forget_shared()
{
    if (shared)
        munmap(shared, sizeof *shared);
    shared = nullptr;
    writer = -1;
    results = &own_results;
}

} // namespace

void start_log_lines(int fd, log_kind kind)
{
    stop_log_lines();
    forget_shared();
    own_results.write_error = 0;
    own_results.cut_line_left = false;
    own_results.left_out = 0;
    own_results.closed = false;
    own_results.removed = false;
    begin_log_output(fd, kind, own_results);
    open_now = true;
    drained = false;
    left_out_here = left_out_here_in_all = not_written = 0;
}

int start_log_writer()
{
    if (!log_lines_open() || shared)
        return 0;
    void *area = mmap(nullptr, sizeof(shared_log), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return errno;
    shared = new (area) shared_log;
    keep_log_output_results_in(shared->results);
    results = &shared->results;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        int error = errno;
        keep_log_output_results_in(own_results);
        forget_shared();
        return error;
    }
    if (pid == 0)
        write_lines_until_the_end(parent);
    writer = pid;
    hand_log_output_over();
    return 0;
}

bool log_lines_open() { return open_now && !results->closed.load(); }

void stop_log_lines()
{
    if (!open_now)
        return;
    if (shared)
        finish_log_lines(); // what the writer found stays readable until the next start
    else
        end_log_output();
    open_now = false;
}

void put_log_line(const char *bytes, std::size_t length)
{
    if (!log_lines_open())
        return;
    if (!shared) {
        output_log_line(bytes, length, left_out_here);
        left_out_here = 0;
    } else if (shared->queue.put(bytes, length, left_out_here)) {
        left_out_here = 0;
    } else {
        leave_out_line();
    }
}

void leave_out_line()
{
    if (!log_lines_open())
        return;
    ++left_out_here;
    ++left_out_here_in_all;
}

std::uint64_t lines_left_out() { return left_out_here_in_all + results->left_out.load(); }

void finish_log_lines()
{
    if (!shared || drained)
        return;
    drained = true;
    shared->closing.store(1);
    shared->queue.wake_taker();
    // A target that has taken no byte of one line for that long already is
    // given no more: cf ends at once.
    monotonic_time deadline = monotonic_clock::now() + log_drain_limit;
    if (std::int64_t since = shared->writing_since_ns.load(); since != 0)
        deadline = std::min(deadline, monotonic_time(std::chrono::nanoseconds(since)) + log_drain_limit);
    bool ended = false;
    while (!ended && monotonic_clock::now() < deadline) {
        ended = waitpid(writer, nullptr, WNOHANG) != 0; // done, or gone (or never ours)
        timespec a_moment{0, 1000000};
        if (!ended)
            nanosleep(&a_moment, nullptr);
    }
    if (!shared->finished.load()) {
        shared->abandoned.store(1);
        not_written = shared->queue.lines_not_done();
    }
    open_now = false;
}

std::uint64_t lines_not_written() { return not_written; }

int log_write_error() { return results->write_error.load(); }

bool log_ends_in_a_cut_line() { return results->cut_line_left.load(); }

bool log_file_removed() { return shared ? shared->results.removed.load() : log_output_removed(); }

} // namespace linux_layer
