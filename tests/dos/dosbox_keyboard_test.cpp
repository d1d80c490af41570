// cf.com at a real keyboard: DOSBox in a window under Xvfb, keys typed with
// xdotool by tools/dosbox-session.  Here the continuous read runs its passes
// until a key ends it, which redirected keys cannot show.
#include "support/host.h"
#include "support/screen_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {



TEST(dosbox_keyboard, continuous_read_runs_passes_until_a_key)
{
    char dir_template[] = "/tmp/cf_session_XXXXXX";
    std::string dir = mkdtemp(dir_template);
    std::string command = std::string(SESSION_SCRIPT) + " " + CF_COM + " " + dir + " > " + dir + "/session.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "see " << dir << "/session.log";

    std::string out = read_file(dir + "/OUT.TXT");
    // Drive B: has no disk: every pass fails alike, and there are many.
    std::string pass = "\rDrive not ready               \r";
    EXPECT_GT(count_of(out, pass), 10u);
    EXPECT_EQ(count_of(out, "\r                              \r"), 0u);
    // The key ended the read, the next prompt came, Q cleared the screen.
    screen_model screen = screen_before_quit(out);
    EXPECT_EQ(screen.row(21), "Drive not ready");
    // (DOSBox echoes a key typed at the console on the console, not into the file.)
    EXPECT_EQ(screen.row(20).substr(0, 15), "Enter Choice...");
    EXPECT_EQ(out.substr(out.size() - 2), "\033E");

    // On the console the BIOS placed the texts: rows 20 and 21 of the picture
    // (16 pixels a row) hold text, row 22 is blank.
    auto brightness = [&](int row) {
        return std::atof(run_command("convert " + dir + "/screenshot.png -crop 800x16+0+" + std::to_string((row - 1) * 16) +
                               " -format '%[fx:mean]' info:")
                             .c_str());
    };
    EXPECT_GT(brightness(20), 0.0);
    EXPECT_GT(brightness(21), 0.0);
    EXPECT_EQ(brightness(22), 0.0);
    EXPECT_GT(brightness(1), 0.0);
    std::system(("rm -rf " + dir).c_str());
}

} // namespace
