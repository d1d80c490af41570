// The log on its own: where it may go, and that every line it writes is
// whole JSON, on a pipe that falls behind, a reader that leaves, a file that
// meets its size limit, and fields longer than a line.
#include "reports/log_target.h"
#include "reports/log_writer.h"
#include "reports/run_log.h"
#include "support/host.h"
#include "support/json_lines.h"
#include "text/report_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace linux_layer;
using json = nlohmann::json;

// Each test takes its own fresh counts, with a fixed wall-clock start so that nothing logged from
// it depends on when the test runs.
read_counts a_read()
{
    read_counts c;
    c.drive_index = 1;
    c.count = 1;
    c.realtime_at_start = wall_time(std::chrono::seconds(1798045200));
    return c;
}

// One outcome line, each a change: failed and good in turn.
void log_change(read_counts &c)
{
    // The count is raised first, so the first call is pass 1, odd and good, and the second is pass
    // 2, failed with code 4. The tests later look for this number in the line's "pass" field.
    ++c.passes;
    bool failed = c.passes % 2 == 0;
    pass_facts facts{{{failed, failed ? std::uint16_t{4} : std::uint16_t{0}}, 1}, monotonic_time{},
                     monotonic_time(std::chrono::nanoseconds(1000))};
    log_outcome(c, facts, {failed ? pass_kind::failed : pass_kind::good, true, false}, 0);
}

// All 26 are empty, so no path can be refused as a drive's image or path. Tests that aren't about
// drives pass this.
const std::optional<std::string> no_drives[26];

// Gathers what add_log_troubles has to say at the moment of the call; a string of no length means
// nothing went wrong. The result is a copy, since the buffer ends with the call.
std::string troubles()
{
    char buffer[1024];
    report_text text(buffer, sizeof buffer);
    add_log_troubles(text);
    return {text.data(), text.size()};
}

// --- a field too long for its line ---

struct cut_case {
    const char *name;
    const char *text;
    // A limit on the bytes written, both quotes included, not on the length of the text.
    std::size_t most;
    const char *json; // what is written
};

const cut_case cut_cases[] = {
    {"fits_exactly", "abcdefghijklmnopqr", 20, "\"abcdefghijklmnopqr\""},
    {"one_byte_over", "abcdefghijklmnopqrs", 20, "\"abcdefghij...[cut]\""},
    {"escape_kept_whole", "abcdefghi\nxxxx", 20, "\"abcdefghi...[cut]\""},
    {"utf8_kept_whole", "abcdefghi\xc3\xa9xxxxxxxxxx", 20, "\"abcdefghi...[cut]\""},
};

class json_field : public testing::TestWithParam<cut_case> {};

TEST_P(json_field, too_long_is_cut_inside_its_string_and_marked)
{
    char buffer[64];
    report_text text(buffer, sizeof buffer);
    text.json_string(GetParam().text, GetParam().most);
    EXPECT_EQ(std::string(text.data()), GetParam().json);
    EXPECT_LE(text.size(), GetParam().most);
    EXPECT_TRUE(json::accept(text.data()));
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, json_field, testing::ValuesIn(cut_cases),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(log_lines, a_long_path_and_every_failure_code_still_make_whole_lines)
{
    scratch_dir dir;
    ASSERT_EQ(open_log(dir.file("log"), no_drives).why, "");
    read_counts c = a_read();
    // About 21 KB of path, ending in text that must not survive: the start line keeps the head,
    // "sim:,,,,", and puts the mark where the end was.
    std::string path = "sim:" + std::string(21 * 1024, ',') + "bad=0";
    log_start(c, path.c_str(), 0);
    // Every code gets a count, and each count is 20 digits long, so the stop line is as long as
    // its failures can make it. Unlike the path, these may not be cut: all 256 must come back.
    for (unsigned code = 0; code < 256; ++code)
        c.by_code[code] = ~0ull; // the widest numbers too
    log_stop(c, "key", 0);
    std::vector<json> lines = json_lines(read_file(dir.file("log")));
    ASSERT_EQ(lines.size(), 2u);
    std::string logged = lines[0]["path"];
    EXPECT_LE(logged.size(), 4096u);
    EXPECT_EQ(logged.substr(0, 8), "sim:,,,,");
    EXPECT_EQ(logged.substr(logged.size() - 8), report_text::cut_mark);
    EXPECT_EQ(lines[1]["failures"].size(), 256u);
}

// --- a pipe ---

// A FIFO with a reader of the test's own that reads only when told.
class log_pipe : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("fifo");
        ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
        // O_NONBLOCK lets the open return although no writer exists yet, and later keeps a drain
        // of an empty pipe from waiting. The reader must be there before open_log, which refuses a
        // FIFO nobody reads.
        reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader_, 0);
    }
    void TearDown() override
    {
        // A test that closes the reader itself sets it to -1, so that the same number, perhaps
        // reused by then, isn't closed twice.
        if (reader_ >= 0)
            close(reader_);
    }
    std::string drain() { return read_available(reader_); }
    scratch_dir dir_;
    std::string path_;
    int reader_ = -1;
};

TEST_F(log_pipe, without_a_reader_is_refused)
{
    close(reader_);
    reader_ = -1;
    EXPECT_EQ(open_log(path_, no_drives).why, "--log " + path_ + ": a pipe or FIFO that no process reads");
}

TEST_F(log_pipe, lines_without_room_are_counted_on_the_next_line_out)
{
    ASSERT_EQ(open_log(path_, no_drives).why, "");
    // The pipe is shrunk to 4096 bytes after the log has opened it, so that 100 lines can't all
    // fit while nobody reads.
    ASSERT_GT(fcntl(reader_, F_SETPIPE_SZ, 4096), 0);
    read_counts c = a_read();
    for (int i = 0; i < 100; ++i)
        log_change(c); // each returns at once, room or none
    std::vector<json> first = json_lines(drain());
    // Guards the rest of the test: if every line had fitted, nothing would have been left out and
    // the checks below would prove nothing.
    ASSERT_LT(first.size(), 100u);
    std::uint64_t missed = 100 - first.size();
    EXPECT_EQ(lines_left_out(), missed);
    // A shorter line may still find room after a longer one found none; it
    // tells the lines left out before it, and the next line the rest.
    std::uint64_t told = 0;
    for (const json &line : first)
        told += line.value("left_out", std::uint64_t{0});
    // The drain has emptied the pipe, so this line finds room and carries the count still owed. If
    // 30 of 100 lines came through and one of them already told of 3, this one says 67.
    log_change(c);
    std::vector<json> next = json_lines(drain());
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]["left_out"], missed - told);
    EXPECT_EQ(next[0]["pass"], 101);
    log_change(c);
    EXPECT_FALSE(json_lines(drain())[0].contains("left_out")); // told once
    // The closing summary gives the total for the run, not just what was still untold.
    EXPECT_NE(troubles().find("had no room for " + std::to_string(missed) + " lines"), std::string::npos) << troubles();
}

TEST_F(log_pipe, a_line_longer_than_the_room_left_is_not_split)
{
    ASSERT_EQ(open_log(path_, no_drives).why, "");
    read_counts c = a_read();
    for (unsigned code = 0; code < 256; ++code)
        c.by_code[code] = 1; // a stop line of some 14 KB
    int capacity = fcntl(reader_, F_GETPIPE_SZ);
    int unread = 0;
    // Fills the pipe until 8192 bytes or fewer are free: room for more outcome lines, but not for
    // the stop line. With a capacity of 65536 it ends once 57344 bytes are unread.
    while (ioctl(reader_, FIONREAD, &unread) == 0 && unread < capacity - 8192)
        log_change(c);
    log_stop(c, "key", 0);
    std::vector<json> lines = json_lines(drain());
    // A write this long isn't atomic on a pipe, so the kernel could have taken just its first
    // part. The last whole line being an outcome shows that nothing of the stop line went in.
    EXPECT_NE(lines.back()["event"], "stop");
    log_stop(c, "exit", 0); // now there is room
    lines = json_lines(drain());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["by"], "exit");
    // Only the first stop line was left out; the outcome lines before it all had room.
    EXPECT_EQ(lines[0]["left_out"], 1);
}

TEST_F(log_pipe, a_reader_that_leaves_ends_the_log_not_the_run)
{
    ASSERT_EQ(open_log(path_, no_drives).why, "");
    close(reader_);
    reader_ = -1;
    read_counts c = a_read();
    // The first write after the reader has gone is what finds it out; it fails with EPIPE and
    // turns logging off.
    log_change(c); // SIGPIPE would end the test here
    EXPECT_FALSE(logging());
    EXPECT_EQ(log_write_error(), EPIPE);
    // A signal that was merely blocked during the write would stay pending and end the process
    // once unblocked, so it must have been taken away as well.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    EXPECT_NE(troubles().find("could not be written (Broken pipe)"), std::string::npos) << troubles();
}

// --- a file that fills ---

TEST(log_file, at_its_size_limit_ends_in_its_last_whole_line_and_says_so)
{
    scratch_dir dir;
    ASSERT_EQ(open_log(dir.file("log"), no_drives).why, "");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Only the soft limit is lowered. The hard one stays, which lets the test raise the limit
    // again afterwards.
    rlimit small = before;
    small.rlim_cur = 5000; // a line or so beyond it is cut by the kernel
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    read_counts c = a_read();
    for (int i = 0; i < 100 && logging(); ++i)
        log_change(c); // SIGXFSZ would end the test here
    // The limit holds for every file this process writes, so it is put back before the checks,
    // which may print to a file themselves.
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_FALSE(logging());
    EXPECT_EQ(log_write_error(), EFBIG);
    std::string text = read_file(dir.file("log"));
    // The kernel writes up to byte 5000 before it reports EFBIG. A size below that means the
    // broken piece of the last line was taken off again.
    EXPECT_LT(text.size(), 5000u);
    EXPECT_FALSE(json_lines(text).empty());
    EXPECT_EQ(troubles(), "cf: the log " + dir.file("log") + " could not be written (File too large); it ends before that\n");
}

TEST(log_file, removed_during_the_run_is_told)
{
    scratch_dir dir;
    ASSERT_EQ(mkdir(dir.file("logs").c_str(), 0700), 0);
    std::string path = dir.file("logs/log");
    ASSERT_EQ(open_log(path, no_drives).why, "");
    EXPECT_EQ(troubles(), "");
    // The log's descriptor stays open and writes to it would still succeed, so no write error can
    // reveal this; it shows only when the path is looked at again.
    run_command("rm -rf " + dir.file("logs"));
    EXPECT_EQ(troubles(), "cf: the log " + path + " was removed during the run; what it took since is lost\n");
}

// --- where the log may go ---

struct target_case {
    const char *name;
    // Makes the log's path in `dir` beside the image; returns it.
    std::string (*make)(const scratch_dir &dir, const std::string &image);
    // Compared whole with the reason alone; the "--log" and path in front of it come from
    // open_log.
    const char *refusal; // "" when the log may go there
};

// It has to stay open while the path is examined, because /proc/self/fd/N exists only as long as
// descriptor N does. The test closes it afterwards.
int kept_fd = -1; // a descriptor of the image, for its /proc name

// The first three rows reach one existing image by different names, so comparing path text
// wouldn't catch them. The two for a.img have no file to compare, so the place and name must match
// even when spelled with "/./". The rows with an empty refusal are places the log may go.
const target_case target_cases[] = {
    {"hard_link_to_the_image",
     [](const scratch_dir &d, const std::string &image) {
         link(image.c_str(), d.file("link").c_str());
         return d.file("link");
     },
     "the image of drive B:; cf never writes to a disk"},
    {"symbolic_link_to_the_image",
     [](const scratch_dir &d, const std::string &image) {
         symlink(image.c_str(), d.file("link").c_str());
         return d.file("link");
     },
     "the image of drive B:; cf never writes to a disk"},
    {"proc_name_of_the_image",
     [](const scratch_dir &, const std::string &image) {
         kept_fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
         return "/proc/self/fd/" + std::to_string(kept_fd);
     },
     "the image of drive B:; cf never writes to a disk"},
    {"absent_path_of_a_drive", [](const scratch_dir &d, const std::string &) { return d.file("a.img"); },
     "the path of drive A:; cf never writes to a disk"},
    {"absent_path_of_a_drive_by_another_name",
     [](const scratch_dir &d, const std::string &) { return d.file(".") + "/a.img"; },
     "the path of drive A:; cf never writes to a disk"},
    {"new_device_node", [](const scratch_dir &, const std::string &) { return std::string("/dev/cf_no_such_disk"); },
     "not there, and cf makes no file among the device nodes"},
    {"link_to_nothing",
     [](const scratch_dir &d, const std::string &) {
         symlink(d.file("nothing").c_str(), d.file("link").c_str());
         return d.file("link");
     },
     "a symbolic link to nothing; cf makes no file through a link"},
    {"full_device", [](const scratch_dir &, const std::string &) { return std::string("/dev/full"); },
     "a character device; the log goes to a file, a pipe or /dev/null"},
    {"terminal", [](const scratch_dir &, const std::string &) { return std::string("/dev/tty"); },
     "a terminal; the log goes to a file, a pipe or /dev/null"},
    {"socket",
     [](const scratch_dir &d, const std::string &) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::string path = d.file("socket");
         // One byte is held back, so the zeroed address always ends in a zero.
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         // Binding creates the socket's name in the directory, and it stays there after the close.
         bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
         close(s);
         return path;
     },
     "a socket; the log goes to a file, a pipe or /dev/null"},
    {"file_system_of_no_disk_cf_knows",
     [](const scratch_dir &, const std::string &) { return std::string("/proc/cf.jsonl"); },
     "on a file system of type proc (proc) that cf cannot follow to a disk; cf cannot tell that it lies apart from "
     "every drive it reads"},
    {"new_file_in_memory",
     [](const scratch_dir &, const std::string &) { return "/dev/shm/cf_" + std::to_string(getpid()) + ".jsonl"; },
     ""},
    {"null_device", [](const scratch_dir &, const std::string &) { return std::string("/dev/null"); }, ""},
    {"new_file", [](const scratch_dir &d, const std::string &) { return d.file("new.jsonl"); }, ""},
    {"fifo",
     [](const scratch_dir &d, const std::string &) {
         mkfifo(d.file("fifo").c_str(), 0600);
         return d.file("fifo");
     },
     ""},
};

class log_target_path : public testing::TestWithParam<target_case> {};

TEST_P(log_target_path, is_looked_at_without_making_anything)
{
    scratch_dir dir;
    std::string image = dir.file("b.img");
    run_command("head -c 368640 /dev/zero > " + image);
    std::optional<std::string> drives[26];
    drives[0] = dir.file("a.img"); // a drive whose image is not there (yet)
    drives[1] = image;
    std::string path = GetParam().make(dir, image);
    // Taken after the row has made its own files, so any difference in the later listing comes
    // from examine_log_path.
    std::string listing = run_command("ls -a " + dir.file(""));
    log_target target = examine_log_path(path, drives);
    EXPECT_EQ(target.refusal.why, GetParam().refusal);
    EXPECT_EQ(run_command("ls -a " + dir.file("")), listing);
    // The listing covers only the scratch directory, so the device node is checked for separately.
    EXPECT_EQ(access("/dev/cf_no_such_disk", F_OK), -1);
    if (kept_fd >= 0)
        close(kept_fd);
    kept_fd = -1;
}

INSTANTIATE_TEST_SUITE_P(cases, log_target_path, testing::ValuesIn(target_cases),
                         [](const auto &row) { return std::string(row.param.name); });

// The screen's own stream: the JSON would be drawn among the menu.
TEST(log_target_path, standard_output_and_error_are_refused)
{
    int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
    // Pipes stand in for both streams because a pipe is otherwise an allowed target: the refusal
    // can then come only from its being standard output or error. Two separate ones let the two be
    // told apart.
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    std::string out_refusal = examine_log_path("/dev/stdout", no_drives).refusal.why;
    std::string err_refusal = examine_log_path("/proc/self/fd/2", no_drives).refusal.why;
    // The real streams come back before anything is checked, or a failure message would vanish
    // into the pipes.
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1], saved_out, saved_err})
        close(fd);
    EXPECT_EQ(out_refusal, "standard output, where the screen goes");
    EXPECT_EQ(err_refusal, "standard error, where the summary goes");
}

} // namespace
