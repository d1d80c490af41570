// A drive whose node does not exist: each pass waits, inside the pass, as a
// not-ready drive takes its time; the node that appears is read at the next
// pass; and the launcher's line names the letter, the path and the key that
// tests what was named.
#include "drives/absent_node.h"
#include "drives/drive_setup.h"
#include "drives/read_pass.h"
#include "platform/shared/dos_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::vector<std::chrono::milliseconds> waits;

void counted_wait(std::chrono::milliseconds limit) { waits.push_back(limit); }

class absent_node : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/cf_absent_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        waits.clear();
        linux_layer::wait_on_absent_nodes_with(counted_wait);
    }
    void TearDown() override
    {
        linux_layer::wait_on_absent_nodes_with(nullptr);
        EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings{}).why, "");
        std::system(("rm -rf " + dir_).c_str());
    }
    std::string dir_;
};

TEST_F(absent_node, each_pass_waits_and_the_node_that_appears_is_read)
{
    const std::string node = dir_ + "/fd1";
    linux_layer::drive_settings settings;
    settings.paths[1] = node; // built in, as /dev/fd1 is: not checked at start
    ASSERT_EQ(linux_layer::install_drives(settings).why, "");
    alignas(4096) static char buffer[4096];

    for (int pass = 1; pass <= 2; ++pass) {
        linux_layer::pass_result result = linux_layer::read_run(1, 1, 0, buffer);
        EXPECT_TRUE(result.outcome.failed);
        EXPECT_EQ(result.outcome.code, dos::not_ready);
        EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(pass, linux_layer::absent_node_pause));
    }
    EXPECT_GE(linux_layer::absent_node_pause, 100ms);

    // Plugged in: the next pass reads it, and waits for nothing.
    int fd = open(node.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 2 * 512), 0);
    close(fd);
    EXPECT_FALSE(linux_layer::read_run(1, 1, 0, buffer).outcome.failed);
    EXPECT_EQ(waits.size(), 2u);
}

TEST_F(absent_node, the_line_names_the_letter_the_path_and_the_key_of_what_was_named)
{
    const std::string fd0 = dir_ + "/fd0", fd1 = dir_ + "/fd1", image = dir_ + "/disk.img";
    close(open(image.c_str(), O_WRONLY | O_CREAT, 0600));
    struct setting {
        const char *name;
        std::string a, b;
        bool a_named, b_named;
        std::string says;
    };
    const std::string not_ready = ": no such device, so B: shows \"Drive not ready\" until one appears";
    const setting cases[] = {
        {"image_on_a", image, fd1, true, false,
         "cf: B: " + fd1 + not_ready + "; to test " + image + ", press A in the menu, then R (or --read A:FIRST+COUNT)\n"},
        {"nothing_named", fd0, fd1, false, false,
         "cf: A: " + fd0 + ": no such device, so A: shows \"Drive not ready\" until one appears\ncf: B: " + fd1 +
             not_ready + "\n"},
        // B:, where the menu starts, is what was named: pressing A says enough.
        {"image_on_b", fd0, image, false, true, ""},
        {"node_there", image, image, false, false, ""},
        {"simulated", "sim:sectors=10", "sim:sectors=10", false, false, ""},
    };
    for (const setting &c : cases) {
        linux_layer::drive_settings settings;
        settings.paths[0] = c.a;
        settings.paths[1] = c.b;
        settings.named[0] = c.a_named;
        settings.named[1] = c.b_named;
        EXPECT_EQ(linux_layer::absent_drives_note(settings), c.says) << c.name;
    }
}

} // namespace
