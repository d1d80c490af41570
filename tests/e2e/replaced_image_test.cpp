// An image replaced during a continuous read by what is no disk: cf opens the
// drive again with the checks it made at launch, so the passes show "Drive
// not ready", cf keeps taking keys, and the image read again when it is back.
// Replaced by a block device, the drive is no longer what it was: the read
// ends with a line naming it, and a log on that device is written no more.
#include "disk_stack.h"
#include "e2e_support.h"
#include "support/json_lines.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Puts the image back however the test ends, before the image checks its
// bytes: a FIFO or /dev/zero there would hold that check for good.
class image_put_back {
public:
    image_put_back(const std::string &path, const std::string &away) : path_(path), away_(away) {}
    ~image_put_back()
    {
        struct stat info;
        if (lstat(away_.c_str(), &info) == 0) {
            std::remove(path_.c_str());
            std::rename(away_.c_str(), path_.c_str());
        }
    }

private:
    std::string path_, away_;
};

struct stand_in_case {
    const char *name;
    bool fifo; // else a symbolic link to /dev/zero, which reads as a healthy disk
};

class image_replaced_during_a_read : public testing::TestWithParam<stand_in_case> {};

TEST_P(image_replaced_during_a_read, shows_drive_not_ready_and_cf_stays_at_the_keys)
{
    scratch_image image(2400);
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", image.path()});
    ASSERT_TRUE(started(cf));
    ASSERT_TRUE(reading(cf));

    std::string away = image.path() + ".away", stand_in = image.path() + ".new";
    image_put_back put_back(image.path(), away);
    // The image is removed, not moved: cf holds it open, and only a file
    // that is gone makes it open the path again.  Its copy comes back later.
    run_command("cp -p " + image.path() + " " + away);
    ASSERT_EQ(unlink(image.path().c_str()), 0);
    if (GetParam().fifo)
        ASSERT_EQ(mkfifo(stand_in.c_str(), 0600), 0);
    else
        ASSERT_EQ(symlink("/dev/zero", stand_in.c_str()), 0);
    ASSERT_EQ(std::rename(stand_in.c_str(), image.path().c_str()), 0);
    // Two "Drive not ready" in a row: the image gone, then what stands in its place refused.
    std::size_t from = cf.output().size();
    std::string not_ready = outcome_bytes("Drive not ready");
    ASSERT_TRUE(cf.wait_for_output(not_ready + not_ready, from)) << cf.screen().dump();
    from = cf.output().size();
    ASSERT_TRUE(cf.wait_for_output(not_ready, from)) << "the passes stopped";
    EXPECT_EQ(cf.output().find(outcome_bytes(""), from), std::string::npos) << "a good pass on no disk";

    ASSERT_EQ(std::remove(image.path().c_str()), 0);
    ASSERT_EQ(std::rename(away.c_str(), image.path().c_str()), 0);
    from = cf.output().size();
    ASSERT_TRUE(cf.wait_for_output(outcome_bytes(""), from)) << "the image was not read again";
    cf.send(" ");
    ASSERT_TRUE(cf.wait_for_output("Enter Choice... ", from));
}

INSTANTIATE_TEST_SUITE_P(cases, image_replaced_during_a_read,
                         testing::Values(stand_in_case{"by_a_fifo", true}, stand_in_case{"by_a_link_to_dev_zero", false}),
                         [](const auto &row) { return std::string(row.param.name); });

struct device_case {
    const char *name;
    bool log_on_the_device; // else the log is elsewhere, and gets the read's stop line
    const char *says;
};

class image_replaced_by_a_loop_device : public testing::TestWithParam<device_case> {};

TEST_P(image_replaced_by_a_loop_device, ends_the_read_with_a_line_naming_the_drive)
{
    if (!loop_devices_available())
        GTEST_SKIP() << "no loop devices here (they need root and /dev/loop-control)";
    disk_stack stack;
    std::string device = stack.loop(stack.image(16));
    ASSERT_NE(device, "");
    scratch_dir outside;
    std::string log = outside / "cf.jsonl", err = outside / "err";
    if (GetParam().log_on_the_device) {
        std::string mnt = stack.mounted(device, "ext4");
        if (mnt.empty())
            GTEST_SKIP() << "ext4 cannot be made and mounted here";
        log = mnt + "/cf.jsonl";
    }
    scratch_image image(2400);
    auto cf = start_cf({"--terminal", "vt52", "-b", image.path(), "--log", log}, err);
    ASSERT_TRUE(started(*cf)) << read_file(err);
    ASSERT_TRUE(reading(*cf));

    std::string away = image.path() + ".away", stand_in = image.path() + ".new";
    image_put_back put_back(image.path(), away);
    run_command("cp -p " + image.path() + " " + away);
    ASSERT_EQ(unlink(image.path().c_str()), 0);
    ASSERT_EQ(symlink(device.c_str(), stand_in.c_str()), 0);
    ASSERT_EQ(std::rename(stand_in.c_str(), image.path().c_str()), 0);
    // The read stops by itself, and the menu is back.
    std::size_t from = cf->output().size();
    ASSERT_TRUE(cf->wait_for_output("\rEnter Choice... ", from)) << cf->screen().dump();
    std::string logged = read_file(log);
    // A read of it again shows no disk, and opens nothing.
    from = cf->output().size();
    cf->send("R");
    EXPECT_TRUE(cf->wait_for_output(outcome_bytes("Drive not ready"), from)) << cf->screen().dump();
    EXPECT_TRUE(command(*cf, " "));
    cf->send("Q");
    int status = cf->wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string said = read_file(err);
    EXPECT_EQ(count_of(said, "cf: B: " + image.path() + ": now the block device "), 1u) << said;
    EXPECT_NE(said.find(GetParam().says), std::string::npos) << said;
    std::vector<nlohmann::json> lines = json_lines(read_file(log));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front()["path"], image.path());
    if (GetParam().log_on_the_device) {
        EXPECT_EQ(read_file(log), logged) << "written onto the drive after it was found there";
        EXPECT_NE(lines.back()["event"], "stop");
    } else {
        auto stop = std::find_if(lines.begin(), lines.end(), [](const nlohmann::json &line) { return line["event"] == "stop"; });
        ASSERT_NE(stop, lines.end());
        EXPECT_EQ((*stop)["by"], "drive");
    }
}

// The launcher's read ends there too, and cf quits with the read's verdict:
// the pass that found no disk failed.
TEST(unattended_read_of_an_image_replaced_by_a_loop_device, ends_and_quits)
{
    if (!loop_devices_available())
        GTEST_SKIP() << "no loop devices here (they need root and /dev/loop-control)";
    disk_stack stack;
    std::string device = stack.loop(stack.image(16));
    ASSERT_NE(device, "");
    scratch_dir outside;
    std::string log = outside / "cf.jsonl", err = outside / "err";
    scratch_image image(2400);
    auto cf = start_cf({"--terminal", "vt52", "-b", image.path(), "--log", log, "--read", "B:0", "--for", "8760h"}, err);
    ASSERT_TRUE(cf->wait_for_output(outcome_bytes(""))) << read_file(err);

    std::string away = image.path() + ".away", stand_in = image.path() + ".new";
    image_put_back put_back(image.path(), away);
    run_command("cp -p " + image.path() + " " + away);
    ASSERT_EQ(unlink(image.path().c_str()), 0);
    ASSERT_EQ(symlink(device.c_str(), stand_in.c_str()), 0);
    ASSERT_EQ(std::rename(stand_in.c_str(), image.path().c_str()), 0);
    int status = cf->wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(count_of(read_file(err), "cf: B: " + image.path() + ": now the block device "), 1u) << read_file(err);
    std::vector<nlohmann::json> lines = json_lines(read_file(log));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["event"], "stop");
    EXPECT_EQ(lines.back()["by"], "drive");
}

INSTANTIATE_TEST_SUITE_P(
    cases, image_replaced_by_a_loop_device,
    testing::Values(device_case{"with_the_log_elsewhere", false,
                                ", no longer an image file; the read stopped, and B: shows \"Drive not ready\" from "
                                "then on\n"},
                    device_case{"holding_the_log", true,
                                " that the log's writes reach; the read stopped, and the log was closed so that "
                                "nothing more is written onto it\n"}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
