// The launcher's side of the drives: the options that become the drives'
// settings, and the line it owes the user when the floppy driver keeps this
// run's retries.
#include "drives/drive_setup.h"
#include "drives/read_pass.h"
#include "drives/simulated_drive.h"
#include "launcher/drive_options.h"
#include "launcher/options.h"
#include "linux/drives/device_fake.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace drive_fakes;

// --demo fills only the paths the user left open: in the second command line -b comes first and
// still keeps /tmp, while A is simulated.
TEST(demo_option, simulates_both_drives_unless_replaced)
{
    const char *plain[] = {"cf", "--demo"};
    linux_layer::launch_options demo = linux_layer::parse_options(2, const_cast<char **>(plain));
    // Stops the test here on a refused command line, before the paths below are dereferenced.
    ASSERT_EQ(demo.error.why, "");
    EXPECT_TRUE(linux_layer::is_simulated(*demo.paths[0]));
    EXPECT_TRUE(linux_layer::is_simulated(*demo.paths[1]));
    EXPECT_EQ(linux_layer::check_paths(linux_layer::drive_settings_of(demo)).why, "");
    const char *replaced[] = {"cf", "-b", "/tmp", "--demo"};
    linux_layer::launch_options mixed = linux_layer::parse_options(4, const_cast<char **>(replaced));
    EXPECT_TRUE(linux_layer::is_simulated(*mixed.paths[0]));
    EXPECT_EQ(*mixed.paths[1], "/tmp");
}

// 0 and 101 lie just outside the range, and 1 is its lowest value; the loop prints the text that
// was wrongly taken.
TEST(retries_option, takes_1_to_100)
{
    for (const char *bad : {"0", "101", "x", "-1", ""}) {
        const char *argv[] = {"cf", "--retries", bad};
        EXPECT_NE(linux_layer::parse_options(3, const_cast<char **>(argv)).error.why, "") << bad;
    }
    const char *argv[] = {"cf", "--retries", "1"};
    EXPECT_EQ(linux_layer::parse_options(3, const_cast<char **>(argv)).retries, 1);
}

// Both paths are nodes of one floppy drive, so the setting is shared between them. The first read
// goes through while the device is free; then another node of it is held elsewhere, and giving the
// setting back meets a busy device. The pattern is anchored at both ends: the one line must be all
// that standard error gets, and it must come although the child ends with status 0.
TEST(retries_restore, a_setting_that_could_not_go_back_is_said_on_standard_error)
{
    // The exit status tells a failed setup (8) from a run that reached its end (0).
    EXPECT_EXIT(
        {
            fake_devices devices;
            answer_with(devices);
            linux_layer::launch_options options;
            options.paths[0] = "/dev/fd0";
            options.paths[1] = "/dev/fd0u720";
            options.named[0] = options.named[1] = true;
            options.retries = 2;
            if (!linux_layer::set_up_floppy_drives_for(options).why.empty())
                std::exit(8);
            EXPECT_EQ(linux_layer::install_drives(linux_layer::drive_settings_of(options)).why, "");
            void *buffer = obtain_buffer(512);
            linux_layer::read_pass(0, 1, 0, buffer);
            devices.held_elsewhere = "/dev/fd0u1440";
            linux_layer::read_pass(1, 1, 0, buffer);
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "^cf: /dev/fd0: the floppy driver's retry setting could not be put back \\(Device or resource busy\\): "
        "the drive keeps this run's until it is set again\n$");
}

} // namespace
