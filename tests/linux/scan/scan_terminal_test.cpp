// The scan's screen as the terminal gets it, in a child process whose
// standard output is a pseudo-terminal of a given size (or a pipe): the
// painting of the program's screen carries it, in either mode.
#include "scan/scan_screen.h"
#include "support/screen_model.h"
#include "terminal/screen_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace linux_layer;

constexpr geometry floppy{80, 2, 18, 512, 1, false};

// Sectors below 1206 read, sector 100 (C2 H1) failed on every pass.
cell_mark worst(const void *, std::uint64_t from, std::uint64_t n)
{
    if (from <= 100 && 100 < from + n)
        return cell_mark::all_failed;
    return from < 1206 ? cell_mark::first_try : cell_mark::unread;
}

scan_view floppy_view()
{
    scan_view view;
    view.count = 2880;
    view.shape = floppy;
    view.worst = worst;
    view.position = 1206;
    view.pass = 1;
    view.passes = 1;
    return view;
}

enum class output { ansi, vt52, pipe };

// What a child that shows the view and ends the screen writes to its standard output.
std::string written(output kind, unsigned short rows = 24, unsigned short columns = 80)
{
    int reader = -1, writer = -1;
    if (kind == output::pipe) {
        int ends[2];
        if (pipe(ends) != 0)
            return "no pipe";
        reader = ends[0];
        writer = ends[1];
    } else {
        winsize size{};
        size.ws_row = rows;
        size.ws_col = columns;
        if (openpty(&reader, &writer, nullptr, nullptr, &size) != 0)
            return "no pseudo-terminal";
    }
    pid_t child = fork();
    if (child == 0) {
        dup2(writer, STDOUT_FILENO);
        close(writer);
        close(reader);
        translate_for_ansi(kind == output::ansi);
        show_scan(floppy_view());
        end_scan_screen();
        _exit(0);
    }
    close(writer);
    std::string out;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // the end of a pipe, or EIO once the child has closed the terminal
    }
    close(reader);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return out;
}

TEST(scan_screen_on_a_terminal, ansi_shows_the_map_with_the_cell_being_read_reversed)
{
    screen_model terminal;
    terminal.feed(written(output::ansi));
    SCOPED_TRACE(terminal.dump());
    EXPECT_EQ(terminal.row(4).substr(0, 4), "....");
    EXPECT_EQ(terminal.full_row(6).substr(0, 4), "..X.");
    EXPECT_TRUE(terminal.reversed(6, 34));
    // The end leaves the cursor below the screen, on a line of its own.
    EXPECT_EQ(terminal.cursor_row(), 13);
    EXPECT_EQ(terminal.cursor_column(), 1);
}

TEST(scan_screen_on_a_terminal, vt52_addresses_the_map_by_the_cursor)
{
    std::string bytes = written(output::vt52);
    EXPECT_EQ(bytes.rfind("\033E", 0), 0u);
    EXPECT_EQ(bytes.find("\033["), std::string::npos);
    screen_model terminal;
    terminal.feed(bytes);
    EXPECT_EQ(terminal.full_row(6).substr(0, 4), "..X.") << terminal.dump();
}

TEST(scan_screen_on_a_terminal, a_small_terminal_shows_the_note_in_place_of_the_map)
{
    std::string bytes = written(output::ansi, 20, 60);
    // The sign between the numbers follows the locale.
    EXPECT_NE(bytes.find("cf needs 80"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("; this terminal is 60"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("head 0"), std::string::npos);
}

TEST(scan_screen_on_a_terminal, without_a_terminal_nothing_is_written)
{
    EXPECT_EQ(written(output::pipe), "");
}

} // namespace
