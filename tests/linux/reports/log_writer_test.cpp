// The log's queue and the process that writes it: lines in order, the last
// line last; lines the queue has no room for counted on the next line
// written; and a way out that gives up on a writer its target holds.
#include "reports/log_queue.h"
#include "reports/log_writer.h"
#include "support/host.h"
#include "support/json_lines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace linux_layer;
using namespace std::chrono_literals;

std::string line_of(int n, std::size_t padding = 0)
{
    return "{\"n\":" + std::to_string(n) + ",\"pad\":\"" + std::string(padding, 'x') + "\"}\n";
}

void put(const std::string &line) { put_log_line(line.data(), line.size()); }

TEST(log_queue, takes_lines_in_order_across_its_end_and_refuses_what_has_no_room)
{
    auto queue = std::make_unique<log_queue>();
    std::string line(1000, 'a');
    int put_in = 0;
    while (queue->put(line.data(), line.size(), static_cast<std::uint64_t>(put_in)))
        ++put_in;
    EXPECT_EQ(put_in, static_cast<int>(log_queue::ring_bytes / (line.size() + 16)));
    EXPECT_EQ(queue->lines_not_done(), static_cast<std::uint64_t>(put_in));
    char out[2048];
    std::size_t length;
    std::uint64_t before;
    // Room for one more once one is out, this one across the ring's end.
    ASSERT_TRUE(queue->take(out, sizeof out, length, before));
    queue->done_with_line();
    std::string last(1000, 'z');
    ASSERT_TRUE(queue->put(last.data(), last.size(), 7));
    for (int i = 1; i < put_in; ++i) {
        ASSERT_TRUE(queue->take(out, sizeof out, length, before));
        EXPECT_EQ(before, static_cast<std::uint64_t>(i));
        queue->done_with_line();
    }
    ASSERT_TRUE(queue->take(out, sizeof out, length, before));
    queue->done_with_line();
    EXPECT_EQ(std::string(out, length), last);
    EXPECT_EQ(before, 7u);
    EXPECT_FALSE(queue->take(out, sizeof out, length, before));
    EXPECT_EQ(queue->lines_not_done(), 0u);
}

// A pipe the test reads: `blocking` makes its writes wait for room, as a
// write to a stalled file system waits.
class log_writer_process : public testing::Test {
protected:
    void start(bool blocking)
    {
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        reader_ = ends[0];
        ASSERT_GT(fcntl(reader_, F_SETPIPE_SZ, 4096), 0);
        if (!blocking)
            fcntl(ends[1], F_SETFL, O_NONBLOCK);
        // As a file: a write that finds no room waits instead of leaving the line out.
        start_log_lines(ends[1], blocking ? log_kind::file : log_kind::pipe);
        ASSERT_EQ(start_log_writer(), 0);
    }
    void TearDown() override
    {
        if (reader_ >= 0)
            close(reader_); // a writer still held gets EPIPE, and ends
        stop_log_lines();
    }
    // Everything the writer writes until it closes the pipe.
    std::string read_to_the_end()
    {
        std::string all;
        char buffer[4096];
        ssize_t n;
        while ((n = read(reader_, buffer, sizeof buffer)) > 0)
            all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }
    int reader_ = -1;
};

TEST_F(log_writer_process, writes_every_line_in_order_and_keeps_no_descriptor_in_cf)
{
    start(false);
    for (int n = 0; n < 50; ++n)
        put(line_of(n));
    finish_log_lines();
    // The end of the pipe: neither cf nor the writer holds it now.
    std::vector<nlohmann::json> lines = json_lines(read_to_the_end());
    ASSERT_EQ(lines.size(), 50u);
    for (int n = 0; n < 50; ++n)
        EXPECT_EQ(lines[static_cast<std::size_t>(n)]["n"], n);
    EXPECT_EQ(lines_left_out(), 0u);
    EXPECT_EQ(lines_not_written(), 0u);
    EXPECT_FALSE(log_lines_open());
}

TEST_F(log_writer_process, lines_without_room_in_the_queue_are_counted_on_the_next_line_written)
{
    start(true);
    // The pipe takes four lines; the fifth holds the writer, the queue fills behind it.
    for (int n = 0; n < 400; ++n)
        put(line_of(n, 1000));
    ASSERT_GT(lines_left_out(), 0u);
    std::string all;
    std::thread drain([&] { all = read_to_the_end(); });
    // Once the queue has room again, one more line: it tells the lines left out before it.
    int tries = 0;
    std::uint64_t before;
    do {
        before = lines_left_out();
        put(line_of(400));
        ++tries;
        std::this_thread::sleep_for(1ms);
    } while (lines_left_out() != before);
    finish_log_lines();
    drain.join();
    // Each line written tells the lines left out since the one before it.
    std::vector<nlohmann::json> lines = json_lines(all);
    ASSERT_FALSE(lines.empty());
    int previous = -1;
    std::uint64_t told = 0;
    for (const nlohmann::json &line : lines) {
        int n = line["n"];
        ASSERT_GT(n, previous);
        std::uint64_t missed = static_cast<std::uint64_t>(n - previous - 1) + (n == 400 ? tries - 1 : 0);
        EXPECT_EQ(line.value("left_out", std::uint64_t{0}), missed) << line;
        told += missed;
        previous = n;
    }
    EXPECT_EQ(previous, 400);
    EXPECT_EQ(told, lines_left_out());
    EXPECT_EQ(lines.size() + told, static_cast<std::size_t>(400 + tries));
    EXPECT_EQ(lines_not_written(), 0u);
}

TEST_F(log_writer_process, the_way_out_gives_up_on_a_writer_its_target_holds)
{
    start(true);
    for (int n = 0; n < 10; ++n)
        put(line_of(n, 1000));
    auto began = std::chrono::steady_clock::now();
    finish_log_lines();
    auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_LT(waited, log_drain_limit + 500ms);
    // Four lines in the pipe; the fifth, held, and the five behind it are not written.
    EXPECT_EQ(lines_not_written(), 6u);
    int unread = 0;
    ASSERT_EQ(ioctl(reader_, FIONREAD, &unread), 0);
    EXPECT_EQ(unread, static_cast<int>(4 * line_of(0, 1000).size()));
}

} // namespace
