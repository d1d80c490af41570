// cf's own failures are cf's: a limit of open files too small for the run is
// refused at start, and a pass that fails for want of a descriptor shows
// as any failed read does, but the log and the summary name it as cf's.
#include "bare_process.h"
#include "e2e_support.h"
#include "support/summary_text.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <sys/resource.h>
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
// streams (the drive, a floppy's control, one to spare for a look at the
// drive), and the log.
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

// The descriptor of process `pid` that is open on `path`, or -1.
int descriptor_on(pid_t pid, const std::string &path)
{
    for (int fd = 0; fd < 1024; ++fd) {
        char target[4096];
        std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        ssize_t n = readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path)
            return fd;
    }
    return -1;
}

// The limit lowered under a running read, and the image replaced so that
// the drive must be opened again: every pass from then on fails for cf's
// want of a descriptor, not for anything on the disk.
TEST(descriptors_run_out_during_a_read, the_passes_fail_and_the_log_and_summary_name_them_as_cfs)
{
    scratch_image image(2400);
    scratch_dir dir;
    std::string log = dir.file("run.jsonl");
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", image.path(), "--log", log});
    ASSERT_TRUE(started(cf));
    ASSERT_TRUE(reading(cf));

    // The drive holds the lowest descriptor that was free: with the limit
    // there, it cannot be opened again once it is closed.
    int drive_fd = descriptor_on(cf.pid(), image.path());
    ASSERT_GT(drive_fd, 2);
    rlimit before{};
    ASSERT_EQ(prlimit(cf.pid(), RLIMIT_NOFILE, nullptr, &before), 0);
    rlimit lowered{static_cast<rlim_t>(drive_fd), before.rlim_max};
    ASSERT_EQ(prlimit(cf.pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
    std::string copy = image.path() + ".copy";
    run_command("cp -p " + image.path() + " " + copy);
    ASSERT_EQ(std::rename(copy.c_str(), image.path().c_str()), 0);
    image.remember();

    std::size_t from = cf.output().size();
    std::string failed = outcome_bytes("General failure");
    ASSERT_TRUE(cf.wait_for_output(failed + failed, from)) << cf.screen().dump(); // as the program shows any failure
    // The log writes ten outcome lines a second at most: the failure has its
    // line once it has lasted that long.
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) { return read_file(log).find("\"EMFILE\"") != std::string::npos; }))
        << read_file(log);
    // Descriptors to spare again: the next pass opens the drive and reads.
    ASSERT_EQ(prlimit(cf.pid(), RLIMIT_NOFILE, &before, nullptr), 0);
    from = cf.output().size();
    ASSERT_TRUE(cf.wait_for_output(outcome_bytes(""), from));
    cf.send(" ");
    ASSERT_TRUE(cf.wait_for_output("Enter Choice... ", from));
    from = cf.output().size();
    cf.send("Q");
    ASSERT_EQ(cf.wait_exit(), 0);

    std::string summary = unwrapped_summary(cf.output().substr(from));
    EXPECT_NE(summary.find("cf could not read: too many open files "), std::string::npos) << summary;
    EXPECT_EQ(summary.find("General failure"), std::string::npos) << "cf's failure told as the disk's: " << summary;
    std::istringstream lines(read_file(log));
    nlohmann::json stop;
    int own_outcomes = 0;
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json event = nlohmann::json::parse(line);
        if (event["event"] == "outcome" && event.value("cf_errno", "") == "EMFILE")
            ++own_outcomes;
        if (event["event"] == "stop")
            stop = event;
    }
    EXPECT_EQ(own_outcomes, 1);
    ASSERT_EQ(stop["failures"].size(), 2u) << stop.dump(); // the image gone, then cf's own
    EXPECT_EQ(stop["failures"][0]["text"], "Drive not ready");
    EXPECT_EQ(stop["failures"][1]["text"], "cf could not read: too many open files");
}

} // namespace
