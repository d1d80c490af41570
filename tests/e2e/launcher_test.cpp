// The launcher stops with one clear line before the screen is drawn.
#include "e2e_support.h"
#include "support/run_log.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the cf binary with given arguments and judges it by exit status, standard output and
// standard error, or, where keys matter, by a screen model fed with its output. One helper passes
// a command line through the shell with no input and returns the wait status and both streams; the
// refusal table and the help, option-form and log-name tests are built on it. The disk-type test
// needs keys answered in turn, so it drives a pseudo-terminal session instead. The scripted run
// pipes its keys in and replays the captured bytes into a screen model.
struct launch_result {
    int status;
    std::string out, err;
};

// cf with `args`, as a shell reads them, and no keys; in `directory` where one is named.
launch_result launch(const std::string &args, const std::string &directory = "")
{
    // The path is absolute, so a change of directory does not move it. The process id keeps test
    // processes running at once apart; calls within one process reuse the name, which works
    // because they run one after another and remove the file at the end.
    std::string err_path = "/tmp/cf_launch_err." + std::to_string(getpid());
    // popen carries one stream only, so standard error goes to a file; merged into the pipe, it
    // would spoil the checks that standard output is empty. `args` is pasted in unquoted, so
    // quotes and $(...) in it are the shell's to interpret.
    std::string command = cf_binary + " " + args + " </dev/null 2>" + err_path;
    if (!directory.empty())
        command = "cd " + directory + " && " + command;
    launch_result result{};
    FILE *pipe = popen(command.c_str(), "r");
    char bytes[4096];
    std::size_t n;
    // Read to end of file before pclose: closing the pipe early could end cf with SIGPIPE while it
    // still writes and change the status under test.
    while ((n = fread(bytes, 1, sizeof bytes, pipe)) > 0)
        result.out.append(bytes, n);
    // This is a wait status, not an exit code: 0 means a normal exit with code 0, and other values
    // need WIFEXITED and WEXITSTATUS.
    result.status = pclose(pipe);
    result.err = read_file(err_path);
    std::remove(err_path.c_str());
    return result;
}

// `name` becomes part of the test's name, so it holds only letters, digits and underscores. `args`
// is shell text, and `says` is a piece of the expected message, not the whole line.
struct refusal_case {
    const char *name;
    const char *args;
    const char *says;
};

class refused_launch : public testing::TestWithParam<refusal_case> {};

TEST_P(refused_launch, one_line_on_stderr_exit_2_nothing_drawn)
{
    launch_result r = launch(GetParam().args);
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 2);
    EXPECT_EQ(r.out, "");
    // Exactly one newline: a usage text after the message, or a raw newline from an argument,
    // would raise the count.
    EXPECT_EQ(count_of(r.err, "\n"), 1u) << r.err;
    EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
}

// The shell's printf makes the control bytes, so the backslashes are doubled for C++. An octal
// escape there takes at most three digits: \23331m is byte 9b followed by the text 31m. The x
// after \n matters, since command substitution strips trailing newlines. 0101 would be 65, within
// the limit, if it were read as octal.
INSTANTIATE_TEST_SUITE_P(
    cases, refused_launch,
    testing::Values(refusal_case{"missing_image", "-a /nonexistent/disk.img", "A: /nonexistent/disk.img: No such file"},
                    refusal_case{"directory", "--drive C=/tmp", "neither a disk image file nor a block device"},
                    refusal_case{"character_device", "-b /dev/null", "neither a disk image file nor a block device"},
                    refusal_case{"unknown_option", "--fast", "unknown option '--fast'"},
                    refusal_case{"value_missing", "-a", "-a wants a value"},
                    refusal_case{"bad_drive_form", "--drive 7=/tmp/x", "--drive wants LETTER=PATH"},
                    refusal_case{"bad_terminal", "--terminal vt100", "--terminal wants ansi or vt52"},
                    refusal_case{"default_not_in_table", "--default-drive D", "D: is not in the drive table"},
                    refusal_case{"malformed_fault_map", "-b sim:sectors=100,bad=9-3",
                                 "B: sim:sectors=100,bad=9-3: range the wrong way round in 'bad=9-3'"},
                    refusal_case{"fault_map_with_demo", "--demo --drive E=sim:lag=3", "unknown key 'lag'"},
                    refusal_case{"disk_types_one_number", "--disk-types 1440", "--disk-types wants SIDE0,SIDE1"},
                    refusal_case{"disk_types_wrong_order", "--disk-types 2880,1440", "not '2880,1440'"},
                    refusal_case{"disk_types_equal", "--disk-types=1440,1440", "not '1440,1440'"},
                    refusal_case{"disk_types_zero", "--disk-types 0,2880", "from 1 to 65535"},
                    refusal_case{"disk_types_beyond_16_bits", "--disk-types 1440,65536", "not '1440,65536'"},
                    refusal_case{"disk_types_three", "--disk-types 1,2,3", "not '1,2,3'"},
                    refusal_case{"disk_types_sign", "--disk-types +1440,2880", "not '+1440,2880'"},
                    refusal_case{"disk_types_empty_part", "--disk-types ,2880", "not ',2880'"},
                    refusal_case{"disk_types_missing", "--disk-types", "--disk-types wants a value"},
                    refusal_case{"leftover_argument", "--demo disk.img", "unexpected argument 'disk.img'"},
                    refusal_case{"leftover_after_double_dash", "--demo -- -b", "unexpected argument '-b'"},
                    refusal_case{"ambiguous_abbreviation", "--d", "ambiguous option '--d' (--demo, --drive,"},
                    refusal_case{"long_value_is_an_option", "--log --quiet",
                                 "--log wants a value, not the option '--quiet'"},
                    refusal_case{"short_value_is_an_option", "-a -b /tmp/x", "-a wants a value, not the option '-b'"},
                    refusal_case{"flag_with_a_value", "--quiet=yes", "--quiet takes no value"},
                    refusal_case{"retries_beyond_100", "--retries 0101", "not '0101'"},
                    refusal_case{"probability_after_a_blank", "-b 'sim:weak=1@ 0.5'",
                                 "probability not a plain decimal fraction in 'weak=1@ 0.5'"},
                    refusal_case{"probability_hex_float", "-b sim:weak=1@0x1p-1",
                                 "probability not a plain decimal fraction in 'weak=1@0x1p-1'"},
                    refusal_case{"probability_exponent", "-b sim:soft=1@1e-400",
                                 "probability not a plain decimal fraction in 'soft=1@1e-400'"},
                    refusal_case{"probability_above_1", "-b sim:weak=1@1.01",
                                 "probability outside 0 to 1 in 'weak=1@1.01'"},
                    // Control bytes from the arguments shown escaped: no escape
                    // sequence reaches the terminal, and the line stays one line.
                    refusal_case{"control_bytes_in_a_path", "-a \"$(printf '/nonexistent/\\033[2J\\nx')\"",
                                 "A: /nonexistent/\\x1b[2J\\x0ax: No such file"},
                    refusal_case{"control_bytes_in_a_map", "-b \"$(printf 'sim:\\302\\23331m=1')\"",
                                 "unknown key '\\xc2\\x9b31m'"},
                    refusal_case{"control_bytes_in_an_option", "\"$(printf -- '--\\033]0;x\\007')\"",
                                 "unknown option '--\\x1b]0;x\\x07'"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(launch, help_and_version_print_and_succeed)
{
    launch_result help = launch("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--drive LETTER=PATH"), std::string::npos);
    EXPECT_NE(help.out.find("--disk-types SIDE0,SIDE1"), std::string::npos);
    launch_result version = launch("--version");
    EXPECT_EQ(version.status, 0);
    // The commit is named where the sources are a git checkout.
    EXPECT_TRUE(version.out == "cf 1.2\n" || version.out.starts_with("cf 1.2 (commit ")) << version.out;
    EXPECT_EQ(count_of(version.out, "\n"), 1u);
    // The short option and an unambiguous abbreviation must give the same bytes as --version,
    // whichever of the two version forms this build prints.
    for (const char *same : {"-V", "--vers"}) {
        launch_result short_form = launch(same);
        EXPECT_EQ(short_form.status, 0) << same;
        EXPECT_EQ(short_form.out, version.out) << same;
    }
}

// The text is the whole answer: on a full disk it is a failure, told once.
TEST(launch, help_and_version_that_cannot_be_written_exit_2)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    scratch_dir dir;
    for (const char *args : {"--help", "-h", "--version", "-V"}) {
        std::string err_path = dir.file("err");
        int status = std::system((cf_binary + " " + args + " > /dev/full 2> " + err_path).c_str());
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_EQ(WEXITSTATUS(status), 2) << args;
        std::string err = read_file(err_path);
        EXPECT_EQ(count_of(err, "\n"), 1u) << args << ": " << err;
        EXPECT_NE(err.find("could not be written: No space left on device"), std::string::npos) << args << ": " << err;
    }
}

// Forms getopt_long takes beside the plain ones: each runs the program,
// which draws its menu and quits at the end of its keys.
TEST(launch, attached_values_abbreviations_and_double_dash_run)
{
    scratch_image image(2400);
    // The list needs one element type, hence the explicit std::string around the middle form.
    // --dem is long enough to be unique, whereas --d also fits --drive and is refused above.
    for (std::string args : {"-b" + image.path(), std::string("--dem"), "-b " + image.path() + " --"}) {
        launch_result r = launch(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_NE(r.out.find("Enter Choice..."), std::string::npos) << args;
    }
}

// --log --quiet has forgotten the file name: refused before anything is
// opened, so no file named --quiet appears.  Attached, a value may start with '-'.
TEST(launch, a_log_name_that_is_an_option_makes_no_file)
{
    scratch_dir dir;
    // Run inside the scratch folder because the log name is relative: a file made by mistake would
    // appear there, where the next check looks for it.
    launch_result refused = launch("--log --quiet", dir.path());
    EXPECT_EQ(WEXITSTATUS(refused.status), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("--quiet")));
    launch_result taken = launch("--demo --log=-x", dir.path());
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("-x")));
}

// With the disk types of PC disks the run reaches their last sectors, past
// the 2390 of the classic double-sided type, and the read of the real image
// shows whether they are there.
TEST(disk_types, side_1_of_a_pc_disk_reads_up_to_its_last_sector)
{
    // Both images run with the same disk types, so cf accepts sector 2879 in both; only the larger
    // image holds it. The smaller one, ending at 2878, must fail on the last sector of the run.
    for (std::size_t image_sectors : {2880, 2879}) {
        SCOPED_TRACE(image_sectors);
        scratch_image image(image_sectors);
        pty_session cf(cf_binary, {"--terminal", "vt52", "--disk-types", "1440,2880", "-b", image.path()});
        ASSERT_TRUE(started(cf));
        ASSERT_TRUE(command(cf, "1"));
        // 5000 is past the end of side 1 and is cut to its last sector, 2880 - 1 = 2879.
        ASSERT_TRUE(enter_number(cf, "S", "5000"));
        EXPECT_EQ(cf.screen().row(6), status_line(2, 2879, 1, 1));
        ASSERT_TRUE(enter_number(cf, "S", "2870"));
        // From 2870 only 2880 - 2870 = 10 sectors remain, so a count of 100 is cut to 10 and the
        // run covers 2870 to 2879.
        ASSERT_TRUE(enter_number(cf, "N", "100"));
        EXPECT_EQ(cf.screen().row(6), status_line(2, 2870, 1, 10));
        // Marks the output before the read starts, so that the searches below cannot match an
        // earlier prompt or outcome.
        std::size_t from = cf.output().size();
        cf.send("R");
        std::string pass = outcome_bytes(image_sectors == 2880 ? "" : "Sector not found");
        // The read repeats until a key is pressed. Three outcomes show that the result holds from
        // pass to pass; they are counted in the raw output because the screen shows only its
        // present state.
        ASSERT_TRUE(cf.wait_for([&](const screen_model &) { return count_of(cf.output(), pass, from) >= 3; }))
            << cf.screen().dump();
        cf.send("x");
        // Wait for the prompt before the next command: keys still waiting when a read stops are
        // dropped, so a 0 sent too early would be lost.
        ASSERT_TRUE(cf.wait_for_output("Enter Choice... ", from));
        ASSERT_TRUE(command(cf, "0"));
        // Going back to side 0 takes 1440 off the first sector: 2870 becomes 1430, and the ten
        // sectors end at 1439, the last of that side.
        EXPECT_EQ(cf.screen().row(6), status_line(2, 1430, 0, 10));
    }
}

TEST(scripted_run, keys_from_a_file_end_in_orderly_quit_at_end_of_input)
{
    scratch_image image(2400);
    // R with nothing after it: the end of input stops the read and quits.
    std::string out_path = "/tmp/cf_scripted." + std::to_string(getpid());
    // The keys set sector 100, count 5 and side 1, then start a read; printf turns each \n into
    // the Enter that ends a number. A pipeline returns the status of its last command, so the
    // status checked below is cf's and not printf's.
    std::string command = "printf 'S100\\nN5\\n1R' | " + cf_binary + " -b " + image.path() + " > " + out_path;
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string out = read_file(out_path);
    std::remove(out_path.c_str());
    // Standard output is no terminal: the VT52 bytes go out unchanged.
    screen_model screen = screen_before_quit(out);
    EXPECT_EQ(screen.row(6), status_line(2, 100, 1, 5));
    // No Q was among the keys: cf shows one itself when its input ends, as if the quit command had
    // been typed.
    EXPECT_EQ(screen.row(20), "Enter Choice... Q");
    // ESC E must be the last thing written, with no output from the interrupted read after it.
    EXPECT_EQ(out.substr(out.size() - 2), "\033E");
}

// -a IMAGE alone: the menu still starts on B:, whose node is missing here;
// the line before the screen says so and how to test the image, and the
// passes on B: take a not-ready drive's time instead of spinning a core.
class missing_menu_drive : public testing::Test {
protected:
    void SetUp() override
    {
        struct stat info;
        if (stat("/dev/fd1", &info) == 0)
            GTEST_SKIP() << "this machine has a /dev/fd1";
    }
};

TEST_F(missing_menu_drive, is_named_before_the_screen_and_the_menu_is_unchanged)
{
    scratch_image image(2400);
    scratch_dir dir;
    std::unique_ptr<pty_session> cf = start_cf({"--terminal", "vt52", "-a", image.path()}, dir.file("err"));
    ASSERT_TRUE(started(*cf));
    EXPECT_EQ(cf->screen().row(6), start_status);
    EXPECT_EQ(read_file(dir.file("err")),
              "cf: B: /dev/fd1: no such device, so B: shows \"Drive not ready\" until one appears; to test " +
                  image.path() + ", press A in the menu, then R (or --read A:FIRST+COUNT)\n");
    // A key ends the read on the missing drive, within the pass that waits.
    std::size_t from = cf->output().size();
    cf->send("R");
    ASSERT_TRUE(cf->wait_for_output(outcome_bytes("Drive not ready"), from)) << cf->screen().dump();
    cf->send("x");
    ASSERT_TRUE(cf->wait_for_output("Enter Choice... ", from));
    ASSERT_TRUE(command(*cf, "A"));
    from = cf->output().size();
    cf->send("R");
    ASSERT_TRUE(cf->wait_for_output(outcome_bytes(""), from));
    cf->send("x");
    ASSERT_TRUE(cf->wait_for_output("Enter Choice... ", from));
}

TEST_F(missing_menu_drive, passes_on_it_take_their_time)
{
    scratch_image image(2400);
    scratch_dir dir;
    std::string command = "timeout -k 5 30 " + cf_binary + " -a " + image.path() +
                          " --read B:0+1 --for 2s --quiet --log " + dir.file("log") + " </dev/null >/dev/null 2>" +
                          dir.file("err");
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1) << read_file(dir.file("err"));
    std::vector<log_event> log = read_log_events(dir.file("log"));
    ASSERT_EQ(kinds_of(log).back(), "stop") << read_file(dir.file("log"));
    std::uint64_t passes = log.back()["passes"];
    // Some 20 at 100 ms a pass; spinning made hundreds of thousands.
    EXPECT_GE(passes, 1u);
    EXPECT_LE(passes, 25u);
}

} // namespace
