#include "reports/log_queue.h"

#include <cstring>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace linux_layer {

namespace {

// Not the private futex: the word lies in memory two processes share.
void futex_wait(std::atomic<std::uint32_t> &word, std::uint32_t while_value)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&word), FUTEX_WAIT, while_value, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<std::uint32_t> &word)
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t *>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

} // namespace

void log_queue::copy_in(std::uint64_t at, const void *from, std::size_t length)
{
    std::size_t start = at % ring_bytes;
    std::size_t first = length < ring_bytes - start ? length : ring_bytes - start;
    std::memcpy(ring_ + start, from, first);
    std::memcpy(ring_, static_cast<const char *>(from) + first, length - first);
}

void log_queue::copy_out(std::uint64_t at, void *to, std::size_t length) const
{
    std::size_t start = at % ring_bytes;
    std::size_t first = length < ring_bytes - start ? length : ring_bytes - start;
    std::memcpy(to, ring_ + start, first);
    std::memcpy(static_cast<char *>(to) + first, ring_, length - first);
}

bool log_queue::put(const char *bytes, std::size_t length, std::uint64_t left_out_before)
{
    std::uint64_t head = head_.load(std::memory_order_relaxed);
    std::uint64_t free = ring_bytes - (head - tail_.load(std::memory_order_acquire));
    if (sizeof(header) + length > free)
        return false;
    header h{static_cast<std::uint32_t>(length), 0, left_out_before};
    copy_in(head, &h, sizeof h);
    copy_in(head + sizeof h, bytes, length);
    lines_put_.fetch_add(1, std::memory_order_relaxed);
    // Sequentially consistent, as is the taker's going to sleep: either it
    // sees this line before it sleeps, or this side sees it asleep.
    head_.store(head + sizeof h + length, std::memory_order_seq_cst);
    wake_taker();
    return true;
}

bool log_queue::take(char *out, std::size_t room, std::size_t &length, std::uint64_t &left_out_before)
{
    std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (head_.load(std::memory_order_acquire) == tail)
        return false;
    header h;
    copy_out(tail, &h, sizeof h);
    length = h.length <= room ? h.length : room; // never more than the putter could put
    left_out_before = h.left_out_before;
    copy_out(tail + sizeof h, out, length);
    tail_.store(tail + sizeof h + h.length, std::memory_order_release);
    return true;
}

void log_queue::sleep_until_a_line(const std::atomic<int> &wake_for)
{
    sleeping_.store(1, std::memory_order_seq_cst);
    if (head_.load(std::memory_order_seq_cst) == tail_.load(std::memory_order_relaxed) &&
        !wake_for.load(std::memory_order_seq_cst))
        futex_wait(sleeping_, 1);
    sleeping_.store(0, std::memory_order_relaxed);
}

void log_queue::wake_taker()
{
    // A plain look first: while the taker is busy, no system call at all.
    if (sleeping_.load(std::memory_order_seq_cst) && sleeping_.exchange(0, std::memory_order_seq_cst))
        futex_wake(sleeping_);
}

} // namespace linux_layer
