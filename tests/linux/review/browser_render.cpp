/*
 * Runs headless chromium as a child process to turn an SVG into a PNG, and asks ImageMagick for
 * single pixels of the result. The rendering polls the output until the picture is whole, the
 * browser has ended or the time is up, then kills the browser's process group and reaps it.
 * Failures come back as text, an empty string meaning success. Pixel colours travel as "#rrggbb"
 * strings, which the comparison takes apart channel by channel.
 */
#include "browser_render.h"

#include "support/child_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// True once the PNG is there whole: its last chunk, IEND, written.
bool png_complete(const std::string &path)
{
    std::string bytes = read_file(path);
    // A PNG ends with a chunk of no data: 4 bytes of length, 4 of type, 4 of checksum. The type
    // therefore starts 8 bytes from the end, and the size test keeps that subtraction from going
    // below zero.
    return bytes.size() > 12 && bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

} // namespace

std::string render_tools_missing()
{
    // The shell's command -v prints nothing for a program it cannot find.
    if (run_command("command -v chromium").empty())
        return "chromium is not installed (tools/install-deps --tests installs it)";
    if (run_command("command -v convert").empty())
        return "ImageMagick's convert is not installed (tools/install-deps --tests installs it)";
    return "";
}

std::string render(const std::string &svg, const std::string &png, int width, int height, const scratch_dir &dir)
{
    std::vector<std::string> args = {"chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                     "--hide-scrollbars", "--force-device-scale-factor=1",
                                     "--user-data-dir=" + dir / "profile", "--screenshot=" + png,
                                     "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                     "file://" + svg};
    if (geteuid() == 0)
        args.insert(args.begin() + 2, "--no-sandbox"); // root has no sandbox of its own
    std::string said = dir / "chromium.out";
    child_setup setup;
    setup.output = said;
    setup.null_input = true;
    setup.own_group = true; // the browser's own children end with it
    setup.environment = {{"HOME", dir.path()}};
    pid_t pid = start_child(args, setup);
    if (pid < 0)
        return "fork failed";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    auto ended = [pid] { // without reaping it, so that its group id stays its own until killpg
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    };
    // A whole file already at this path would end the wait at once, so the caller gives a path
    // that holds no finished picture.
    while (!png_complete(png) && !ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // between looks at the file, not a wait for it
    // Killing comes before reaping: until waitpid the child keeps its id, so the group killed is
    // still the browser's.
    killpg(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The file is looked at once more, as it may have been finished just as the browser ended or
    // the time ran out.
    return png_complete(png) ? "" : read_file(said);
}

int svg_dimension(const std::string &svg, const char *name)
{
    std::smatch m;
    // The [^>]* keeps the match inside the opening tag; decimals are cut off, and 0 means not
    // stated.
    std::regex root(std::string("<svg [^>]*") + name + "=\"([0-9.]+)\"");
    return std::regex_search(svg, m, root) ? static_cast<int>(std::stod(m[1])) : 0;
}

std::string pixel(const std::string &png, int x, int y)
{
    std::string said = run_command("convert " + png + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " txt:-");
    std::smatch m;
    // Without a colour in it, the output is handed back whole, so that a failing test shows what
    // convert said.
    return std::regex_search(said, m, std::regex("#[0-9A-Fa-f]{6}")) ? m.str() : said;
}

bool colour_near(const std::string &seen, const std::string &meant)
{
    // Text that is no "#rrggbb", such as an error message, is turned away before its digits are
    // read.
    if (seen.size() != 7 || meant.size() != 7)
        return false;
    for (int n = 0; n < 3; ++n)
        if (std::abs(colour_channel(seen, n) - colour_channel(meant, n)) > 8)
            return false;
    return true;
}

// Channel 1 of "#12ab34" is the two digits from position 3, "ab", which is 171.
int colour_channel(const std::string &colour, int n) { return std::stoi(colour.substr(1 + 2 * n, 2), nullptr, 16); }
