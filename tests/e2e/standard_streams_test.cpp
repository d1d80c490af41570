// Standard streams closed at start: cf opens them on /dev/null before
// anything else, so that no drive or log takes descriptor 0, 1 or 2 and the
// screen, the keys or the summary go into it.
#include "bare_process.h"
#include "e2e_support.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <sys/wait.h>

namespace {

struct closed_case {
    const char *name;
    int closed;  // the standard stream closed at start
    bool log;
};

class closed_stream : public testing::TestWithParam<closed_case> {};

TEST_P(closed_stream, is_dev_null_and_nothing_cf_opens_takes_its_place)
{
    const closed_case &c = GetParam();
    scratch_image image(2400);
    scratch_dir dir;
    std::string log = dir.file("run.jsonl");
    std::vector<std::string> args = {"-b", image.path()};
    if (c.log)
        args.insert(args.end(), {"--log", log});
    bare_streams streams;
    streams.keys = c.closed != 0;
    streams.out = c.closed == 1 ? "" : dir.file("screen");
    streams.err = c.closed == 2 ? "" : dir.file("err");
    bare_process cf(cf_binary, args, streams);
    if (c.closed != 0) {
        cf.send("R");
        ASSERT_TRUE(cf.wait_for_open(image.path())) << "no pass opened the drive";
        EXPECT_EQ(cf.descriptor(c.closed), "/dev/null");
        for (int fd = 0; fd <= 2; ++fd)
            EXPECT_NE(cf.descriptor(fd), image.path()) << "the drive is standard stream " << fd;
        cf.end_keys(); // the end of the keys stops the read and quits
    }
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    if (c.closed != 1) {
        EXPECT_NE(read_file(dir.file("screen")).find("Enter Choice..."), std::string::npos);
    }
    if (c.log) {
        std::istringstream lines(read_file(log));
        std::string line, first_stray;
        int events = 0, strays = 0;
        while (std::getline(lines, line)) {
            ++events;
            if (!nlohmann::json::accept(line) && strays++ == 0)
                first_stray = line.substr(0, 80);
        }
        EXPECT_EQ(strays, 0) << "lines in the log that are no event, the first: " << first_stray;
        EXPECT_EQ(events, c.closed == 0 ? 0 : 3) << "start, the first outcome and stop";
    }
}

INSTANTIATE_TEST_SUITE_P(cases, closed_stream,
                         testing::Values(closed_case{"input_ends_at_once_as_q", 0, true},
                                         closed_case{"output_with_log", 1, true},
                                         closed_case{"output_without_log", 1, false},
                                         closed_case{"error_with_log", 2, true}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
