// A continuous read of a real block device: a loop device over an image, with
// direct I/O, whose own read counter shows that every pass reached it.
#include "e2e_support.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;


class loop_device : public testing::Test {
protected:
    void SetUp() override
    {
        if (!loop_devices_available())
            GTEST_SKIP() << "no loop devices here (they need root and /dev/loop-control)";
        device_ = attach_loop_device(image_.path());
        ASSERT_NE(device_, "") << "no loop device over the image";
    }
    void TearDown() override
    {
        if (!device_.empty())
            run_command("losetup -d " + device_);
    }
    scratch_image image_{2400};
    std::string device_;
};

TEST_F(loop_device, every_pass_reaches_the_device)
{
    pty_session cf(cf_binary, {"--terminal", "vt52", "-b", device_});
    ASSERT_TRUE(started(cf));
    long before = reads_completed(device_);
    ASSERT_GE(before, 0);
    std::size_t from = cf.output().size();
    cf.send("R");
    ASSERT_TRUE(cf.wait_for([&](const screen_model &) { return count_of(cf.output(), outcome_bytes(""), from) > 10; }))
        << cf.screen().dump();
    cf.send("x");
    ASSERT_TRUE(cf.wait_for_output("Enter Choice... ", from));
    long after = reads_completed(device_);
    std::size_t passes = count_of(cf.output(), outcome_bytes(""), from);
    ASSERT_GT(passes, 10u);
    // The page cache would answer all but the first pass.
    EXPECT_GE(after - before, static_cast<long>(passes));
    EXPECT_EQ(cf.screen().row(21), "");
}

} // namespace
