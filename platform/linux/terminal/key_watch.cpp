#include "terminal/key_watch.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

namespace {

// armed: the thread waits in poll for a byte, and none has come since the
// kernel last said so.  raised: ask the kernel.  stopped: the thread has
// ended (the input ended, or poll failed): ask the kernel every time.
enum watch_state : int { armed, raised, stopped };

// Raised until the thread runs: a check before it asks the kernel.
std::atomic<int> state{raised};
bool started = false;

// Small: the thread only waits.  Far below the default 8 MB, which a limit
// of address space (ulimit -v) might not leave room for.
constexpr std::size_t watch_stack_bytes = 64 * 1024;

void *watch_input(void *)
{
    for (;;) {
        state.wait(raised); // until the main thread has asked the kernel and found nothing
        if (state.load() == stopped)
            return nullptr;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        int n = poll(&input, 1, -1);
        if (n < 0 && errno == EINTR)
            continue; // no signal reaches this thread; kept for safety
        // The end of input (a hang-up, a pipe without writers) or a failure:
        // raised once, for good.  A hung-up terminal says POLLIN as well.
        bool ended = n < 0 || (input.revents & (POLLHUP | POLLERR | POLLNVAL)) || !(input.revents & POLLIN);
        state.store(ended ? stopped : raised);
        if (ended)
            return nullptr;
    }
}

} // namespace

void start_key_watch()
{
    if (started)
        return;
    started = true;
    // Only a terminal, a pipe or a socket makes a byte wait to come.  A
    // file's, or /dev/null's, is always ready to read: the first check takes
    // it and the read ends, or finds the end of input.
    struct stat input;
    if (fstat(STDIN_FILENO, &input) != 0 ||
        !(S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode) || isatty(STDIN_FILENO))) {
        state.store(stopped);
        return;
    }
    // The thread inherits the mask it is made under: every signal blocked.
    sigset_t all, before;
    sigfillset(&all);
    if (pthread_sigmask(SIG_SETMASK, &all, &before) != 0) {
        state.store(stopped);
        return;
    }
    pthread_attr_t attributes;
    bool made = false;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_t thread;
        if (pthread_attr_setstacksize(&attributes, watch_stack_bytes) == 0 &&
            pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0)
            made = pthread_create(&thread, &attributes, watch_input, nullptr) == 0;
        pthread_attr_destroy(&attributes);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!made)
        state.store(stopped);
}

bool input_may_wait() { return state.load(std::memory_order_acquire) != armed; }

void watch_input_again()
{
    int was = raised;
    if (started && state.compare_exchange_strong(was, armed))
        state.notify_one();
}

void ask_kernel_next()
{
    int was = armed;
    state.compare_exchange_strong(was, raised);
}

} // namespace linux_layer
