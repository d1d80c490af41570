// cf's own failures are cf's: a limit of open files too small for the run is
// refused at start, and a pass that fails for want of a descriptor shows
// as any failed read does, but the log and the summary name it as cf's.
#include "bare_process.h"
#include "e2e_support.h"

#include <sys/wait.h>

namespace {

struct limit_case {
    const char *name;
    bool log;
    long open_files;
    bool refused;
};

class open_files_limit : public testing::TestWithParam<limit_case> {};

// B: an image and A: simulated: three descriptors beside the standard
// streams (the drive, a floppy's control, the look at the path on a
// re-open), and the log.
TEST_P(open_files_limit, leaves_room_for_every_descriptor_or_is_refused_at_start)
{
    const limit_case &c = GetParam();
    scratch_image image(2400);
    scratch_dir dir;
    std::vector<std::string> args = {"-a", "sim:sectors=100", "-b", image.path()};
    if (c.log)
        args.insert(args.end(), {"--log", dir.file("run.jsonl")});
    bare_streams streams{true, dir.file("screen"), dir.file("err"), c.open_files};
    bare_process cf(cf_binary, args, streams);
    if (!c.refused) {
        cf.send("R");
        ASSERT_TRUE(cf.wait_for_open(image.path())) << read_file(dir.file("err"));
        cf.end_keys();
    }
    int status = cf.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    std::string err = read_file(dir.file("err"));
    if (!c.refused) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << err;
        EXPECT_NE(err.find(", none failed;"), std::string::npos) << err;
        return;
    }
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(read_file(dir.file("screen")), "");
    int needed = c.log ? 4 : 3;
    EXPECT_EQ(err, "cf: too few open files allowed (ulimit -n " + std::to_string(c.open_files) + "): cf needs " +
                       std::to_string(needed) + " more for its drives and log, and " +
                       std::to_string(c.open_files - 3) + " are free\n");
    EXPECT_FALSE(c.log && access(dir.file("run.jsonl").c_str(), F_OK) == 0) << "the refused run made its log";
}

INSTANTIATE_TEST_SUITE_P(cases, open_files_limit,
                         testing::Values(limit_case{"just_enough", false, 6, false},
                                         limit_case{"one_short", false, 5, true},
                                         limit_case{"just_enough_with_log", true, 7, false},
                                         limit_case{"one_short_with_log", true, 6, true},
                                         limit_case{"four_as_reported", false, 4, true}),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
