// The floppy driver's own read path and its retry setting, on the fake floppy
// controller: the track buffer emptied before every pass, the driver's own
// tries, --retries put back on every way out, another program on another
// node of the drive.
#include "device_fake.h"
#include "drives/floppy.h"
#include "exits/exit_paths.h"
#include "platform/shared/dos_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <linux/fd.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace drive_fakes;

// --- the floppy driver's own path ---------------------------------------

TEST_F(real_drive, every_floppy_pass_empties_the_track_buffer_and_reads_the_disk)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pass(0, 7, 2).failed);
    EXPECT_EQ(devices_.disk_reads, 3);
    EXPECT_EQ(devices_.buffer_reads, 0);
    EXPECT_EQ(count(devices_.log, "FDFLUSH"), 3u);
    EXPECT_EQ(count(devices_.log, "pread 7 2"), 3u);
    // Plain reads only: no SCSI command, no raw command on a kernel without them.
    EXPECT_TRUE(devices_.cdbs.empty());
    EXPECT_TRUE(devices_.raw_cmds.empty());
}

TEST_F(real_drive, a_flush_the_driver_refuses_fails_the_pass)
{
    devices_.flush_errno = EIO;
    read_outcome outcome = pass(0);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(devices_.disk_reads + devices_.buffer_reads, 0);
}

TEST_F(real_drive, a_floppy_drive_that_cannot_be_opened_for_ioctls_is_never_read_unflushed)
{
    devices_.may_write = false;
    EXPECT_NE(use({"/dev/fd0"}), "");
    EXPECT_TRUE(pass(0).failed);
    EXPECT_EQ(devices_.buffer_reads, 0);
}

TEST_F(real_drive, the_launcher_names_the_missing_permission)
{
    devices_.may_write = false;
    std::string problem = use({"/dev/fd0"});
    EXPECT_NE(problem.find("A: /dev/fd0: "), std::string::npos) << problem;
    EXPECT_NE(problem.find("read and write permission"), std::string::npos) << problem;
    EXPECT_NE(problem.find("floppy"), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
}

TEST_F(real_drive, a_built_in_node_without_permission_is_not_ready_unless_named_or_set_up_by_retries)
{
    devices_.may_write = false;
    struct row {
        bool named;
        int retries;
        bool refused;
    };
    for (row r : {row{false, 0, false}, row{true, 0, true}, row{false, 2, true}}) {
        linux_layer::drive_settings settings; // A: the built-in /dev/fd0, B: a USB drive
        settings.paths[0] = "/dev/fd0";
        settings.named[0] = r.named;
        settings.paths[1] = "/dev/sdb";
        settings.named[1] = r.retries == 0; // --retries refuses a named drive off the controller
        settings.retries = r.retries;
        std::string refusal = set_up(settings);
        EXPECT_EQ(!refusal.empty(), r.refused) << r.named << " " << r.retries << ": " << refusal;
        if (r.refused)
            continue;
        EXPECT_EQ(pass(0).code, dos::not_ready);
        EXPECT_EQ(pass(0).code, dos::not_ready);
        EXPECT_EQ(devices_.disk_reads + devices_.buffer_reads, 0);
        devices_.scsi = {{}};
        EXPECT_FALSE(pass(1).failed);
        // Said once, before the screen, and kept for the log.
        std::string note = linux_layer::unusable_drives_note();
        EXPECT_EQ(note.rfind("cf: A: /dev/fd0: ", 0), 0u) << note;
        EXPECT_NE(note.find("read and write permission"), std::string::npos) << note;
        EXPECT_NE(note.find("Drive not ready"), std::string::npos) << note;
        EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1) << note;
        EXPECT_NE(linux_layer::drives().drives[0].unusable.why, "");
        EXPECT_EQ(linux_layer::drives().drives[1].unusable.why, "");
    }
}

TEST_F(real_drive, tries_of_a_pass_come_from_the_drivers_error_count)
{
    struct row {
        unsigned badness;
        int read_error;
        int tries;
    };
    for (row r : {row{0, 0, 1}, row{2, 0, 3}, row{4, EIO, 4}}) {
        devices_.badness = {r.badness};
        devices_.read_errors = {r.read_error};
        pass(0);
        EXPECT_EQ(tries(), r.tries) << r.badness;
    }
}

TEST_F(real_drive, an_empty_drive_and_an_unknown_format_are_told_apart)
{
    devices_.disk_in = false;
    EXPECT_EQ(pass(0).code, dos::not_ready);
    devices_.disk_in = true;
    devices_.format_known = false;
    EXPECT_EQ(pass(0).code, dos::unknown_media);
    devices_.format_known = true;
    EXPECT_FALSE(pass(0).failed);
}

TEST_F(real_drive, a_disk_taken_out_during_the_read_is_not_ready_not_a_read_fault)
{
    EXPECT_FALSE(pass(0).failed);
    devices_.read_errors = {EIO};
    devices_.disk_in = false;
    EXPECT_EQ(pass(0).code, dos::not_ready);
    devices_.disk_in = true;
    EXPECT_FALSE(pass(0).failed);
    devices_.read_errors = {EIO}; // a medium error with the disk in place
    EXPECT_EQ(pass(0).code, dos::read_fault);
    devices_.read_errors = {EIO}; // ... and the look at the change line fails: still the read's failure
    devices_.poll_errno = EINTR;
    EXPECT_EQ(pass(0).code, dos::read_fault);
}

TEST_F(real_drive, a_run_past_the_end_of_the_disk_is_sector_not_found_and_keeps_the_drive_open)
{
    devices_.disk_sectors = 2880;
    EXPECT_EQ(pass(0, 2879, 2).code, 8); // half of it there: Sector not found
    EXPECT_EQ(pass(0, 2880, 1).code, 8); // none of it
    EXPECT_FALSE(pass(0, 2878, 2).failed);
    EXPECT_EQ(count(devices_.log, "open /dev/fd0"), 1u) << "the end of the disk is no change of disk";
}

TEST_F(real_drive, a_disk_whose_format_the_driver_lost_under_the_open_node_is_not_ready_not_past_its_end)
{
    EXPECT_FALSE(pass(0, 9, 1).failed);
    // The driver saw a change before it read a block of the new disk,
    // which was not yet in: the format forgotten, cf's descriptor still open.
    devices_.detected = false;
    devices_.disk_in = false;
    EXPECT_EQ(pass(0, 9, 1).code, dos::not_ready);
    EXPECT_EQ(pass(0, 9, 1).code, dos::not_ready); // opened again: the drive is empty
    devices_.disk_in = true;
    EXPECT_FALSE(pass(0, 9, 1).failed);
    EXPECT_FALSE(pass(0, 0, 8).failed) << "the first 8 sectors read with or without a format";
    EXPECT_EQ(count(devices_.log, "open /dev/fd0"), 3u);
}

TEST_F(real_drive, two_nodes_of_one_drive_share_it_without_being_refused)
{
    // A: the auto-detecting node, B: the 720 KB node of the same drive.
    use({"/dev/fd0", "/dev/fd0u720"}, 2);
    EXPECT_FALSE(pass(1).failed);
    EXPECT_FALSE(pass(0).failed);
    EXPECT_FALSE(pass(1).failed);
    EXPECT_EQ(devices_.disk_reads, 3);
    EXPECT_EQ(count(devices_.log, "FDSETMAXERRS 1 1"), 0u) << "set once, before the passes";
}

// --- --retries ----------------------------------------------------------

TEST_F(real_drive, retries_are_the_tries_the_driver_makes)
{
    struct row {
        int retries;
        std::string set;
    };
    for (row r : {row{1, "FDSETMAXERRS 0 0"}, row{2, "FDSETMAXERRS 1 1"}, row{5, "FDSETMAXERRS 4 1"}}) {
        devices_.max_errors = {3, 1, 2, 0, 2};
        linux_layer::drive_settings settings;
        settings.paths[0] = "/dev/fd0";
        settings.named[0] = true;
        settings.retries = r.retries;
        devices_.log.clear();
        EXPECT_EQ(linux_layer::set_up_floppy_drives(settings).why, "");
        EXPECT_EQ(count(devices_.log, r.set), 1u) << r.retries;
        linux_layer::restore_retries();
    }
}

TEST_F(real_drive, retries_are_refused_for_drives_off_the_floppy_controller)
{
    EXPECT_NE(use({"/dev/sdb"}, 2), "");
    EXPECT_NE(use({"/dev/fd0", "/dev/sdb"}, 2).find("B: /dev/sdb"), std::string::npos);
    EXPECT_EQ(use({"/dev/fd0", "/dev/sdb"}, 0), "");
}

// Runs `ending` in a child after --retries 1 took effect on `paths`, and
// returns the driver calls the child made.
std::string retries_through(std::vector<std::string> paths, void (*ending)())
{
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        fake_devices devices;
        devices.log_pipe = pipe_fds[1];
        answer_with(devices);
        linux_layer::drive_settings settings; // built in, not named: --retries sets them up
        for (std::size_t i = 0; i < paths.size(); ++i)
            settings.paths[i] = paths[i];
        settings.retries = 1;
        if (!linux_layer::set_up_floppy_drives(settings).why.empty())
            _exit(8);
        ending();
        _exit(7);
    }
    close(pipe_fds[1]);
    std::string log;
    char bytes[512];
    ssize_t n;
    while ((n = read(pipe_fds[0], bytes, sizeof bytes)) > 0)
        log.append(bytes, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    waitpid(child, nullptr, 0);
    return log;
}

struct exit_case {
    const char *name;
    void (*ending)();
};

class retries : public testing::TestWithParam<exit_case> {};

TEST_P(retries, are_put_back_once_per_drive_on_every_way_out)
{
    // A: and B: name the same drive: its setting is saved once and put back once.
    std::string log = retries_through({"/dev/fd0", "/dev/fd0", "sim:"}, GetParam().ending);
    EXPECT_EQ(log, "open /dev/fd0 ioctl-only\nFDGETMAXERRS\nFDSETMAXERRS 0 0\nFDSETMAXERRS 3 1\n");
}

INSTANTIATE_TEST_SUITE_P(
    cases, retries,
    testing::Values(exit_case{"quit", [] { std::exit(0); }}, exit_case{"failed_check", [] { end_abnormally(); }},
                    exit_case{"sigterm", [] { raise(SIGTERM); }}, exit_case{"sigint", [] { raise(SIGINT); }},
                    exit_case{"sighup", [] { raise(SIGHUP); }}, exit_case{"sigquit", [] {
                                  struct rlimit none{0, 0}; // no core file from the test
                                  setrlimit(RLIMIT_CORE, &none);
                                  raise(SIGQUIT);
                              }}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(retries_option, without_it_the_driver_is_left_alone)
{
    fake_devices devices;
    answer_with(devices);
    EXPECT_EQ(linux_layer::set_up_floppy_drives(naming({"/dev/fd0"})).why, "");
    EXPECT_EQ(count(devices.log, "FDGETMAXERRS"), 0u);
    EXPECT_EQ(linux_layer::set_up_floppy_drives(linux_layer::drive_settings{}).why, ""); // lets the unit go
    linux_layer::device = linux_layer::real_device_calls;
    fake = nullptr;
}


// --- another program on another node of the drive -------------------------

TEST_F(real_drive, another_programs_node_makes_the_take_over_not_ready_until_it_lets_go)
{
    use({"/dev/fd0", "/dev/fd0u720"}, 2);
    EXPECT_FALSE(pass(0).failed);
    devices_.held_elsewhere = "/dev/fd0";
    EXPECT_EQ(pass(1).code, dos::not_ready);
    EXPECT_EQ(pass(1).code, dos::not_ready); // tried again
    EXPECT_FALSE(pass(0).failed);            // its own node is still within reach
    devices_.held_elsewhere.clear();
    EXPECT_FALSE(pass(1).failed);
    EXPECT_FALSE(pass(0).failed);
    linux_layer::restore_retries();
    EXPECT_EQ(count(devices_.log, "FDSETMAXERRS 3 1"), 1u);
    EXPECT_FALSE(linux_layer::retries_not_restored());
}

TEST_F(real_drive, a_drive_another_program_held_at_the_start_is_not_ready_until_it_lets_go)
{
    devices_.held_elsewhere = "/dev/fd0u720";
    linux_layer::drive_settings settings; // the built-in A:, never named
    settings.paths[0] = "/dev/fd0";
    EXPECT_EQ(set_up(settings), "");
    EXPECT_EQ(pass(0).code, dos::not_ready);
    EXPECT_EQ(pass(0).code, dos::not_ready);
    devices_.held_elsewhere.clear();
    EXPECT_FALSE(pass(0).failed);
    EXPECT_FALSE(pass(0).failed);
    EXPECT_EQ(devices_.buffer_reads, 0); // every read after a flush of the track buffer
    EXPECT_EQ(devices_.disk_reads, 2);
}

TEST_F(real_drive, the_restore_reaches_a_drive_left_without_a_descriptor_through_any_of_its_nodes)
{
    for (bool still_held : {false, true}) {
        use({"/dev/fd0", "/dev/fd0u720"}, 2);
        EXPECT_FALSE(pass(0).failed);
        // A third node held in the moment of the take-over: neither opens.
        devices_.held_elsewhere = "/dev/fd0u1440";
        EXPECT_EQ(pass(1).code, dos::not_ready);
        EXPECT_EQ(pass(0).code, dos::not_ready);
        if (!still_held)
            devices_.held_elsewhere.clear();
        linux_layer::restore_retries();
        EXPECT_EQ(count(devices_.log, "FDSETMAXERRS 3 1"), still_held ? 0u : 1u);
        std::optional<linux_layer::unrestored_retries> unrestored = linux_layer::retries_not_restored();
        EXPECT_EQ(unrestored.has_value(), still_held);
        if (still_held && unrestored) {
            EXPECT_STREQ(unrestored->node, "/dev/fd0");
            EXPECT_EQ(unrestored->error, EBUSY);
        }
        devices_.held_elsewhere.clear();
    }
}

} // namespace
