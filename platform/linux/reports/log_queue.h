// The log's lines on their way from the read loop to the process that
// writes them: a ring of bytes of a fixed size, in memory both processes
// share, with one side putting lines in and the other taking them out.
// Neither side ever waits for the other: a line without room is refused at
// once, and the taker sleeps only while the ring is empty.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace linux_layer {

class log_queue {
public:
    // Over a minute of the log at its fastest (12 MB an hour), and four of
    // its longest lines.
    static constexpr std::size_t ring_bytes = 256 * 1024;

    // Puts a line in, with the lines left out just before it, or refuses it
    // when there is no room.  The putting side only; no allocation, no lock:
    // it serves a signal handler too (see log_writer.cpp).  Wakes the taker
    // when it sleeps, and only then: one system call a line at most.
    bool put(const char *bytes, std::size_t length, std::uint64_t left_out_before);

    // Takes the oldest line into `out`, which holds `room` bytes; false when
    // there is none.  The taking side only.
    bool take(char *out, std::size_t room, std::size_t &length, std::uint64_t &left_out_before);

    // The taker has done with the line it took last: written or left out.
    void done_with_line() { lines_done_.fetch_add(1, std::memory_order_release); }

    // The lines put in that the taker has not done with yet.
    std::uint64_t lines_not_done() const
    {
        return lines_put_.load(std::memory_order_acquire) - lines_done_.load(std::memory_order_acquire);
    }

    // The taker sleeps until a line comes, or until `wake_for` is set.
    void sleep_until_a_line(const std::atomic<int> &wake_for);
    // Wakes the taker, if it sleeps, to look at what has changed.
    void wake_taker();

private:
    struct header {
        std::uint32_t length;
        std::uint32_t unused;
        std::uint64_t left_out_before;
    };
    void copy_in(std::uint64_t at, const void *from, std::size_t length);
    void copy_out(std::uint64_t at, void *to, std::size_t length) const;

    // Bytes put in and taken out since the start; each side writes its own.
    std::atomic<std::uint64_t> head_{0}, tail_{0};
    std::atomic<std::uint64_t> lines_put_{0}, lines_done_{0};
    // 1 while the taker sleeps or is about to: the word it waits on.
    std::atomic<std::uint32_t> sleeping_{0};
    char ring_[ring_bytes];
};

// Both processes see the same counters only when their atomics take no lock.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free);

} // namespace linux_layer
