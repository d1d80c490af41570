// An image replaced during a continuous read by what is no disk: cf opens the
// drive again with the checks it made at launch, so the passes show "Drive
// not ready", cf keeps taking keys, and the image read again when it is back.
#include "e2e_support.h"

#include <cstdio>
#include <sys/stat.h>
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

} // namespace
