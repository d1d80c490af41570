// cf.com in a real DOS environment: DOSBox, headless, with the keys in a
// redirected standard input and standard output in a file.  Its screen must
// be the Linux build's for the same keys.
//
// What DOSBox cannot show here: its INT 25h reads no data from mounted
// folders (it answers success for a drive that exists and "Drive not ready"
// for one that does not), and with redirected keys every key is waiting at
// once, so a continuous read stops before its first pass.  Passes on a real
// keyboard are shown by tools/dosbox-session under Xvfb.
#include "support/host.h"
#include "support/screen_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {


void write_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// DOS text mode writes each "\n" as CR LF; Linux leaves that to the terminal.
std::string without_text_mode(const std::string &dos)
{
    std::string out;
    for (char c : dos) {
        if (c == '\n' && !out.empty() && out.back() == '\r')
            out.pop_back();
        out.push_back(c);
    }
    return out;
}

struct dos_run {
    std::string output;
    int exit_code = -1;
};

// Runs CF.COM in DOSBox with `keys` as standard input.  Drive C: holds the
// program.  A: and B: are floppy drives without a disk: DOSBox selects them,
// and its INT 25h answers "Drive not ready" for them.
dos_run run_in_dosbox(const std::string &keys, const std::string &before = "")
{
    char dir_template[] = "/tmp/cf_dosbox_XXXXXX";
    std::string dir = mkdtemp(dir_template);
    std::string copy = "cp " + std::string(CF_COM) + " " + dir + "/CF.COM";
    EXPECT_EQ(std::system(copy.c_str()), 0);
    write_file(dir + "/KEYS.TXT", keys);
    std::string mounts = "mount c " + dir + "\n";
    // The exit code, by the only means DOSBox's shell has.
    write_file(dir + "/dosbox.conf", "[sdl]\nfullscreen=false\n[dosbox]\nmemsize=16\n[cpu]\ncycles=max\n"
                                     "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\n"
                                     "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[autoexec]\n" +
                                         mounts +
                                         "c:\n" + before + "\nCF.COM < KEYS.TXT > OUT.TXT\n"
                                         "if errorlevel 3 goto three\n"
                                         "if errorlevel 1 goto one\n"
                                         "echo 0 > RC.TXT\ngoto end\n"
                                         ":three\necho 3 > RC.TXT\ngoto end\n"
                                         ":one\necho 1 > RC.TXT\n"
                                         ":end\nexit\n");
    std::string command = "cd " + dir + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf " +
                          dir + "/dosbox.conf -exit > dosbox.log 2>&1";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "DOSBox did not finish: " << dir;
    dos_run run;
    run.output = read_file(dir + "/OUT.TXT");
    std::string rc = read_file(dir + "/RC.TXT");
    if (!rc.empty())
        run.exit_code = rc[0] - '0';
    std::system(("rm -rf " + dir).c_str());
    return run;
}

// The Linux build, with the same keys and a drive table like DOSBox's.
std::string run_on_linux(const std::string &keys)
{
    char image_template[] = "/tmp/cf_dos_image_XXXXXX";
    int fd = mkstemp(image_template);
    std::string image = image_template;
    std::string blank(2400 * 512, '\0');
    EXPECT_EQ(write(fd, blank.data(), blank.size()), static_cast<ssize_t>(blank.size()));
    close(fd);
    std::string keys_path = image + ".keys", out_path = image + ".out";
    write_file(keys_path, keys);
    std::string command = std::string(CF_BINARY) + " --terminal vt52 -a " + image + " -b " + image + " --drive C=" +
                          image + " --default-drive C < " + keys_path + " > " + out_path;
    std::string before = run_command("sha256sum " + image);
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(run_command("sha256sum " + image), before) << "the image was changed";
    std::string out = read_file(out_path);
    unlink(image.c_str());
    unlink(keys_path.c_str());
    unlink(out_path.c_str());
    return out;
}

struct script_case {
    const char *name;
    const char *keys;
};

class same_as_linux : public testing::TestWithParam<script_case> {};

TEST_P(same_as_linux, screen_and_bytes_match_the_linux_build)
{
    dos_run dos = run_in_dosbox(GetParam().keys);
    ASSERT_FALSE(dos.output.empty());
    EXPECT_EQ(dos.exit_code, 0);
    std::string linux_bytes = run_on_linux(GetParam().keys);
    EXPECT_EQ(screen_before_quit(dos.output).dump(), screen_before_quit(linux_bytes).dump());
    EXPECT_EQ(without_text_mode(dos.output), linux_bytes);
    // Redirected, the VT52 bytes go out unchanged.
    EXPECT_EQ(dos.output.substr(0, 4), "\033E\033Y");
    EXPECT_EQ(dos.output.substr(dos.output.size() - 2), "\033E");
}

INSTANTIATE_TEST_SUITE_P(cases, same_as_linux,
                         testing::Values(script_case{"quit_at_once", "Q"},
                                         script_case{"drives_and_sides", "AB10aQ"},
                                         script_case{"numbers", "S2000\r\nN100\r\n10Q"},
                                         script_case{"numbers_clipped", "1S5000\r\nN250\r\n0S12abc\r\nN-3\r\nQ"},
                                         script_case{"keys_that_are_no_command", "x?zQ"},
                                         script_case{"read_stopped_by_a_waiting_key", "RxQ"},
                                         script_case{"end_of_input_quits", "S7\r\nN3\r\n"}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(dosbox, start_up_screen_is_the_menu)
{
    dos_run dos = run_in_dosbox("Q");
    screen_model screen = screen_before_quit(dos.output);
    EXPECT_EQ(screen.row(1), "                    KORVANDEL v1.2");
    EXPECT_EQ(screen.row(6), "    Test Drive = B  Sector = 0    Side = 0   Number Sectors To Read = 1");
    EXPECT_EQ(screen.row(17), "                 (Q) - Quit");
    EXPECT_EQ(screen.row(20), "Enter Choice... Q");
}

TEST(dosbox, read_buffer_that_dos_cannot_give_ends_the_program_with_code_3)
{
    // DOSBox's LOADFIX holds on to most of the conventional memory: about
    // 57 KB stay free, enough for cf and a buffer of one sector, not for one
    // of 100 sectors (51,200 bytes).  The message goes to standard error, the
    // console, which DOSBox's shell cannot redirect: the test sees the rest.
    const std::string hog = "loadfix -575";
    dos_run small = run_in_dosbox("RxQ", hog);
    EXPECT_EQ(small.exit_code, 0);
    EXPECT_NE(small.output.find("Press any key to terminate..."), std::string::npos);

    dos_run large = run_in_dosbox("N100\r\nRxQ", hog);
    EXPECT_EQ(large.exit_code, 3);
    // It ended where it stood: no prompt of the read, no clear of the screen.
    EXPECT_EQ(large.output.substr(large.output.size() - 17), "Enter Choice... R");
    EXPECT_EQ(large.output.find("Press any key"), std::string::npos);
}

TEST(dosbox, image_is_small)
{
    std::string com = read_file(CF_COM);
    EXPECT_GT(com.size(), 1000u);
    EXPECT_LT(com.size(), 16u * 1024);
}

} // namespace

namespace {

// DOSBox emulates no 8086 or 286, so the processor check is looked at in the
// file itself: nothing before it may be a 32-bit instruction, and both of its
// tests must lead to the message, which is 8086 code too.
TEST(cpu_check, no_32_bit_instruction_before_the_processor_is_known)
{
    std::string listing;
    FILE *pipe = popen(("objdump -D -b binary -m i8086 --adjust-vma=0x100 " + std::string(CF_COM)).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char bytes[4096];
    std::size_t n;
    while ((n = fread(bytes, 1, sizeof bytes, pipe)) > 0)
        listing.append(bytes, n);
    pclose(pipe);

    std::istringstream lines(listing);
    std::string line;
    std::vector<std::string> instructions;
    while (std::getline(lines, line))
        if (line.size() > 8 && line[0] == ' ' && line.find(":\t") != std::string::npos)
            instructions.push_back(line);
    ASSERT_GT(instructions.size(), 30u);

    std::size_t jumps_to_message = 0, first_wide = 0;
    std::string message_target;
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const std::string &text = instructions[i];
        std::string code = text.substr(text.find(":\t") + 2);
        if (code.rfind("66 ", 0) == 0 || code.rfind("67 ", 0) == 0 || code.find("%e") != std::string::npos) {
            first_wide = i;
            break;
        }
        if (code.find("je ") != std::string::npos) {
            ++jumps_to_message;
            std::string target = code.substr(code.find("0x") + 2);
            EXPECT_TRUE(message_target.empty() || message_target == target);
            message_target = target;
        }
    }
    ASSERT_GT(first_wide, 0u);
    EXPECT_EQ(jumps_to_message, 2u); // the 8086 test and the 286 test
    // The message path: 8086 code up to its exit through function 4Ch.
    bool in_message = false, exits = false;
    for (const std::string &text : instructions) {
        std::string address = text.substr(0, text.find(':'));
        address.erase(0, address.find_first_not_of(' '));
        if (address == message_target)
            in_message = true;
        if (!in_message)
            continue;
        std::string code = text.substr(text.find(":\t") + 2);
        EXPECT_EQ(code.rfind("66 ", 0), std::string::npos) << text;
        if (code.find("mov    $0x4c01,%ax") != std::string::npos)
            exits = true;
        if (exits && code.find("int    $0x21") != std::string::npos)
            break;
    }
    EXPECT_TRUE(exits);
}

} // namespace
