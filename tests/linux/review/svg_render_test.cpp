// The picture of cf --report in a real browser: Debian's headless chromium
// renders it to a PNG of the size the SVG states, and the pixels of an
// interval mark, found by its id, are the colour of its failure rate.
#include "browser_render.h"
#include "report_fixture.h"
#include "review/svg_picture.h"
#include "support/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

// A mismatch is recorded without ending the test, so a loop over several marks reports each one
// that is off.
void expect_near(const std::string &seen, const std::string &meant, const std::string &what)
{
    EXPECT_TRUE(colour_near(seen, meant)) << what << ": " << seen << " for " << meant;
}

TEST(svg_in_a_browser, shows_the_failing_intervals_where_the_log_puts_them)
{
    // A machine without the tools skips the test, with the helper's answer as the reason; an empty
    // answer means nothing is missing.
    if (std::string missing = render_tools_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    scratch_dir dir;
    std::string svg = dir / "night.svg", png = dir / "night.png";
    report_run run = report_of(log_fixture("night.jsonl"), &svg);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string picture = read_file(svg);
    // The PNG is rendered at the size read here, so the test takes one SVG unit as one pixel and
    // uses a mark's x and y as pixel positions unscaled.
    int width = svg_dimension(picture, "width"), height = svg_dimension(picture, "height");
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);

    // An empty string means the render succeeded; otherwise the string tells what went wrong.
    std::string failed = render(svg, png, width, height, dir);
    ASSERT_EQ(failed, "") << "no whole PNG from chromium";
    EXPECT_EQ(run_command("convert " + png + " -format '%w %h' info:"), std::to_string(width) + " " + std::to_string(height));
    // ImageMagick's %k is the number of distinct colours. A blank page has one, so more than ten
    // shows that something was drawn.
    EXPECT_GT(std::stoi(run_command("convert " + png + " -format %k info:")), 10) << "not one colour";

    // The interval that failed most, and one that did not fail.
    std::vector<svg_mark> marks = interval_marks(picture);
    ASSERT_FALSE(marks.empty());
    auto failed_of = [](const svg_mark &m) { return std::stoull(m.at("data-failed")); };
    // Dereferencing the result is valid only because marks was asserted not empty. Among equal
    // counts max_element gives the first.
    const svg_mark &worst = *std::max_element(marks.begin(), marks.end(),
                                              [&](const svg_mark &a, const svg_mark &b) { return failed_of(a) < failed_of(b); });
    // The passes must be above zero too: an interval with no passes has no failures either, but it
    // has no rate to colour.
    auto clean = std::find_if(marks.begin(), marks.end(), [&](const svg_mark &m) {
        return failed_of(m) == 0 && std::stoull(m.at("data-passes")) > 0;
    });
    ASSERT_NE(clean, marks.end());
    // The braced list needs both pointers of one type; clean is an iterator into a non-const
    // vector, hence the cast to a const pointer.
    for (const svg_mark *m : {&worst, static_cast<const svg_mark *>(&*clean)}) {
        // The middle of the mark keeps the sample off its edges, where the browser may blend
        // colours. The cast cuts the fraction: x 100.5 and width 4 give 102.
        int x = static_cast<int>(std::stod(m->at("x")) + std::stod(m->at("width")) / 2);
        int y = static_cast<int>(std::stod(m->at("y")) + std::stod(m->at("height")) / 2);
        expect_near(pixel(png, x, y), linux_layer::failure_colour(failed_of(*m), std::stoull(m->at("data-passes"))),
                    m->at("id") + " from " + m->at("data-start"));
    }
    // Fourteen characters reach through the hour and its colon, so any minute of that hour passes.
    EXPECT_EQ(worst.at("data-start").substr(0, 14), "2026-12-23T02:");
}

bool browser_missing() { return !render_tools_missing().empty(); }

// A fixture's picture rendered whole: the SVG's text and the PNG's path.
struct rendered {
    // An empty failed means the other two can be used; after a failed report both are empty and
    // failed holds its error output.
    std::string svg, png, failed;
};

// The PNG lies in the caller's directory, which therefore has to outlast the pixel reads made
// after the return.
rendered render_fixture(const std::string &name, const scratch_dir &dir)
{
    std::string svg = dir / "picture.svg", png = dir / "picture.png";
    report_run run = report_of(log_fixture(name), &svg);
    if (run.status != 0)
        return {"", "", run.err};
    std::string picture = read_file(svg);
    return {picture, png, render(svg, png, svg_dimension(picture, "width"), svg_dimension(picture, "height"), dir)};
}

// Position and size are in SVG units; the midpoints are cut to whole pixels, so x 20.5 and w 14
// give 27.
struct box {
    double x, y, w, h;
    std::string fill;
    int mid_x() const { return static_cast<int>(x + w / 2); }
    int mid_y() const { return static_cast<int>(y + h / 2); }
};

// The heat map's cells whose title begins "sector N".
std::vector<box> cells_of(const std::string &svg, unsigned sector)
{
    // The class after the number ends it: without it, sector 10 would also match the title of
    // sector 100. The pattern also fixes the order of the attributes, so a change in how the
    // picture is written leaves the list empty.
    std::regex cell("<rect x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\" fill=\"(#[0-9a-f]{6})\"><title>sector " +
                    std::to_string(sector) + "[ ,]");
    std::vector<box> cells;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), cell); m != std::sregex_iterator(); ++m)
        cells.push_back({std::stod((*m)[1]), std::stod((*m)[2]), std::stod((*m)[3]), std::stod((*m)[4]), (*m)[5]});
    return cells;
}

// The legend's swatch named `label`.
box swatch_of(const std::string &svg, const std::string &label)
{
    // A swatch is told from other rectangles by its 14.0 by 14.0 size and by the label on the next
    // line. The label enters the pattern unescaped, so it must hold no regex characters.
    std::regex swatch("<rect x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"14.0\" height=\"14.0\" fill=\"(#[0-9a-f]{6})\"[^>]*/>\n<text[^>]*>" +
                      label + "</text>");
    std::smatch m;
    // A missing swatch gives an empty fill, which the caller tests before it samples a pixel.
    if (!std::regex_search(svg, m, swatch))
        return {0, 0, 0, 0, ""};
    return {std::stod(m[1]), std::stod(m[2]), 14, 14, m[3]};
}

// Sector 101 of that read failed on every pass, sector 100 on about 90 %:
// on the screen two colours, each that of its legend entry; the heat map
// lies exactly under the time axis, a column each 10 s.
TEST(svg_in_a_browser, tells_every_pass_from_ninety_percent_as_the_legend_does)
{
    if (browser_missing())
        GTEST_SKIP() << "chromium or ImageMagick's convert is not installed (tools/install-deps --tests installs them)";
    scratch_dir dir;
    rendered shown = render_fixture("two_minutes.jsonl", dir);
    ASSERT_EQ(shown.failed, "");
    std::vector<box> every = cells_of(shown.svg, 101), most = cells_of(shown.svg, 100);
    ASSERT_GE(every.size(), 12u) << "a column each 10 s of two minutes";
    // Equal counts let one index stand for the same column in both lists; with 12 cells the middle
    // one is index 6.
    ASSERT_EQ(most.size(), every.size());
    const box &always = every[every.size() / 2], &often = most[most.size() / 2];
    std::string always_seen = pixel(shown.png, always.mid_x(), always.mid_y());
    std::string often_seen = pixel(shown.png, often.mid_x(), often.mid_y());
    box every_entry = swatch_of(shown.svg, "every pass"), half_entry = swatch_of(shown.svg, "50 % and more");
    ASSERT_FALSE(every_entry.fill.empty());
    ASSERT_FALSE(half_entry.fill.empty());
    // Both colours are read from the same PNG, so the cell is compared with the legend as it
    // appears on the screen, not with the SVG's text.
    expect_near(always_seen, pixel(shown.png, every_entry.mid_x(), every_entry.mid_y()), "sector 101 and 'every pass'");
    expect_near(often_seen, pixel(shown.png, half_entry.mid_x(), half_entry.mid_y()), "sector 100 and '50 % and more'");
    // The differences of the three channels are added up, so more than 150 means over 50 a channel
    // on average.
    int apart = 0;
    for (int n = 0; n < 3; ++n)
        apart += std::abs(colour_channel(always_seen, n) - colour_channel(often_seen, n));
    EXPECT_GT(apart, 150) << always_seen << " and " << often_seen << " look alike";

    // The time axis and the heat map's cells and frame span the same x.
    static const std::regex axis(R"re(<line class="axis" x1="([0-9.]+)" y1="[0-9.]+" x2="([0-9.]+)")re");
    std::smatch line;
    ASSERT_TRUE(std::regex_search(shown.svg, line, axis));
    double axis_from = std::stod(line[1]), axis_to = std::stod(line[2]);
    static const std::regex tick(R"re(<line class="tick" x1="([0-9.]+)")re");
    for (auto t = std::sregex_iterator(shown.svg.begin(), shown.svg.end(), tick); t != std::sregex_iterator(); ++t) {
        EXPECT_GE(std::stod((*t)[1]), axis_from);
        EXPECT_LE(std::stod((*t)[1]), axis_to);
    }
    // The start values lie outside any real picture, so the first cell replaces both. If no cell
    // is found, map_to stays 0 and the check against the axis's end fails.
    double map_from = 1e9, map_to = 0;
    for (unsigned sector = 98; sector <= 103; ++sector)
        for (const box &cell : cells_of(shown.svg, sector)) {
            map_from = std::min(map_from, cell.x);
            map_to = std::max(map_to, cell.x + cell.w);
        }
    static const std::regex frame(R"re(<rect x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)" height="([0-9.]+)" fill="#[0-9a-f]{6}" class="heat-map-frame")re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(shown.svg, m, frame));
    EXPECT_DOUBLE_EQ(std::stod(m[1]), axis_from);
    // The right edge is a sum of two parsed decimals, so it is compared with a tolerance of a few
    // last places instead of exactly.
    EXPECT_DOUBLE_EQ(std::stod(m[1]) + std::stod(m[3]), axis_to);
    EXPECT_GE(map_from, axis_from);
    // The small allowance is for rounding in the printed x and width, whose sum may pass the
    // axis's end slightly.
    EXPECT_LE(map_to, axis_to + 0.05);
    EXPECT_GT(map_to, axis_to - 10) << "the last column ends where the read did, a second at most before the axis";
    // On the screen: the map's row is drawn from the axis's first pixel to its last, and white beside it.
    int row = always.mid_y();
    // The samples keep one to three pixels off the ends, because a pixel on the edge itself may be
    // partly covered and neither white nor the map's colour. With the axis from 60 to 900 they are
    // 61 and 898 inside, 57 and 903 outside.
    EXPECT_NE(pixel(shown.png, static_cast<int>(axis_from) + 1, row), "#FFFFFF");
    EXPECT_NE(pixel(shown.png, static_cast<int>(axis_to) - 2, row), "#FFFFFF");
    EXPECT_EQ(pixel(shown.png, static_cast<int>(axis_from) - 3, row), "#FFFFFF");
    EXPECT_EQ(pixel(shown.png, static_cast<int>(axis_to) + 3, row), "#FFFFFF");
}

// A read of 9 ms fills the strip's width in its colour, with a pass rate drawn.
TEST(svg_in_a_browser, shows_a_read_of_a_few_milliseconds)
{
    if (browser_missing())
        GTEST_SKIP() << "chromium or ImageMagick's convert is not installed (tools/install-deps --tests installs them)";
    scratch_dir dir;
    rendered shown = render_fixture("few_ms.jsonl", dir);
    ASSERT_EQ(shown.failed, "");
    std::vector<svg_mark> marks = interval_marks(shown.svg);
    ASSERT_FALSE(marks.empty());
    // The widths are added up, so the check holds whether the read is drawn as one mark or as
    // several.
    double drawn = 0;
    for (const svg_mark &mark : marks)
        drawn += std::stod(mark.at("width"));
    EXPECT_GT(drawn, 800) << "across the width, not a sliver";
    EXPECT_NE(shown.svg.find("A read of 9.0 ms"), std::string::npos);
    EXPECT_NE(shown.svg.find("class=\"pass-rate\""), std::string::npos);
    const svg_mark &widest = *std::max_element(marks.begin(), marks.end(), [](const svg_mark &a, const svg_mark &b) {
        return std::stod(a.at("width")) < std::stod(b.at("width"));
    });
    int y = static_cast<int>(std::stod(widest.at("y")) + std::stod(widest.at("height")) / 2);
    // Three points across the widest mark show that it is filled along its length. At x 60 and
    // width 800 they are 140, 460 and 780. The colour meant is the mark's own fill, so this checks
    // the drawing, not the choice of colour.
    for (double share : {0.1, 0.5, 0.9}) {
        int x = static_cast<int>(std::stod(widest.at("x")) + std::stod(widest.at("width")) * share);
        expect_near(pixel(shown.png, x, y), widest.at("fill"), "the read's strip at " + std::to_string(x));
    }
}

} // namespace
