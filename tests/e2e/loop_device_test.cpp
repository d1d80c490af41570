// A continuous read of a real block device: a loop device over an image, with
// direct I/O, whose own read counter shows that every pass reached it.
#include "e2e_support.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

std::string run(const std::string &command)
{
    std::string out;
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return out;
    char bytes[256];
    std::size_t n;
    while ((n = fread(bytes, 1, sizeof bytes, pipe)) > 0)
        out.append(bytes, n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Completed read requests of a block device, from /sys/block/NAME/stat.
long reads_completed(const std::string &device)
{
    std::ifstream stat("/sys/block/" + device.substr(device.rfind('/') + 1) + "/stat");
    long reads = -1;
    stat >> reads;
    return reads;
}

class loop_device : public testing::Test {
protected:
    void SetUp() override
    {
        device_ = run("losetup --find --show --read-only --direct-io=on " + image_.path());
        if (device_.rfind("/dev/loop", 0) != 0)
            GTEST_SKIP() << "no loop device can be set up here (needs root and /dev/loop-control)";
    }
    void TearDown() override
    {
        if (!device_.empty())
            run("losetup -d " + device_);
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
    cf.pump(1000ms);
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
