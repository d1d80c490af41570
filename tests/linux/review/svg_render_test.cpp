// The picture of cf --report in a real browser: Debian's headless chromium
// renders it to a PNG of the size the SVG states, and the pixels of an
// interval mark, found by its id, are the colour of its failure rate.
#include "report_fixture.h"
#include "review/svg_picture.h"
#include "support/child_process.h"
#include "support/host.h"

#include <gtest/gtest.h>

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
    return bytes.size() > 12 && bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

// Runs chromium until the screenshot is whole or chromium ends, for 150 s at
// most; then ends the process group of the browser it started.  Empty, or
// what the browser said when no whole screenshot came.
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
    while (!png_complete(png) && !ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // between looks at the file, not a wait for it
    killpg(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return png_complete(png) ? "" : read_file(said);
}

int svg_dimension(const std::string &svg, const char *name)
{
    std::smatch m;
    std::regex root(std::string("<svg [^>]*") + name + "=\"([0-9.]+)\"");
    return std::regex_search(svg, m, root) ? static_cast<int>(std::stod(m[1])) : 0;
}

// The colour of one pixel as "#rrggbb", read by ImageMagick.
std::string pixel(const std::string &png, int x, int y)
{
    std::string said = run_command("convert " + png + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " txt:-");
    std::smatch m;
    return std::regex_search(said, m, std::regex("#[0-9A-Fa-f]{6}")) ? m.str() : said;
}

int channel(const std::string &colour, int n) { return std::stoi(colour.substr(1 + 2 * n, 2), nullptr, 16); }

void expect_near(const std::string &seen, const std::string &meant, const std::string &what)
{
    ASSERT_EQ(seen.size(), 7u) << what << ": " << seen;
    for (int n = 0; n < 3; ++n)
        EXPECT_NEAR(channel(seen, n), channel(meant, n), 8) << what << ": " << seen << " for " << meant;
}

TEST(svg_in_a_browser, shows_the_failing_intervals_where_the_log_puts_them)
{
    if (run_command("command -v chromium").empty())
        GTEST_SKIP() << "chromium is not installed (tools/install-deps --tests installs it)";
    if (run_command("command -v convert").empty())
        GTEST_SKIP() << "ImageMagick's convert is not installed (tools/install-deps --tests installs it)";
    scratch_dir dir;
    std::string svg = dir / "night.svg", png = dir / "night.png";
    report_run run = report_of(log_fixture("night.jsonl"), &svg);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string picture = read_file(svg);
    int width = svg_dimension(picture, "width"), height = svg_dimension(picture, "height");
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);

    std::string failed = render(svg, png, width, height, dir);
    ASSERT_EQ(failed, "") << "no whole PNG from chromium";
    EXPECT_EQ(run_command("convert " + png + " -format '%w %h' info:"), std::to_string(width) + " " + std::to_string(height));
    EXPECT_GT(std::stoi(run_command("convert " + png + " -format %k info:")), 10) << "not one colour";

    // The interval that failed most, and one that did not fail.
    std::vector<svg_mark> marks = interval_marks(picture);
    ASSERT_FALSE(marks.empty());
    auto failed_of = [](const svg_mark &m) { return std::stoull(m.at("data-failed")); };
    const svg_mark &worst = *std::max_element(marks.begin(), marks.end(),
                                              [&](const svg_mark &a, const svg_mark &b) { return failed_of(a) < failed_of(b); });
    auto clean = std::find_if(marks.begin(), marks.end(), [&](const svg_mark &m) {
        return failed_of(m) == 0 && std::stoull(m.at("data-passes")) > 0;
    });
    ASSERT_NE(clean, marks.end());
    for (const svg_mark *m : {&worst, static_cast<const svg_mark *>(&*clean)}) {
        int x = static_cast<int>(std::stod(m->at("x")) + std::stod(m->at("width")) / 2);
        int y = static_cast<int>(std::stod(m->at("y")) + std::stod(m->at("height")) / 2);
        expect_near(pixel(png, x, y), linux_layer::failure_colour(failed_of(*m), std::stoull(m->at("data-passes"))),
                    m->at("id") + " from " + m->at("data-start"));
    }
    EXPECT_EQ(worst.at("data-start").substr(0, 14), "2026-12-23T02:");
}

} // namespace
