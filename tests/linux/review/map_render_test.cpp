// The picture of a scan's map in a real browser: the failing track's cell,
// found by its id, and a block map's failing cell are the colour of their
// failure class, and a track that read well is not.
#include "browser_render.h"
#include "report_fixture.h"
#include "review/map_picture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

using namespace linux_layer;

std::string map_fixture(const std::string &name) { return std::string(CF_MAP_FIXTURES) + "/" + name; }

struct spot {
    int x, y;
};

// The middle of the first rectangle at or after the element of id `id`.
spot middle_of_first_rect(const std::string &svg, const std::string &id)
{
    std::size_t at = svg.find("id=\"" + id + "\"");
    EXPECT_NE(at, std::string::npos) << id;
    std::size_t rect = svg.rfind("<rect ", at);
    if (rect == std::string::npos || svg.find('>', rect) < at) // the id is not on a rect: the first one inside
        rect = svg.find("<rect ", at);
    std::smatch m;
    std::string element = svg.substr(rect, svg.find('>', rect) - rect);
    std::regex geometry(R"re(x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)" height="([0-9.]+)")re");
    if (!std::regex_search(element, m, geometry)) {
        ADD_FAILURE() << "no rectangle at " << id << ": " << element;
        return {0, 0};
    }
    return {static_cast<int>(std::stod(m[1]) + std::stod(m[3]) / 2), static_cast<int>(std::stod(m[2]) + std::stod(m[4]) / 2)};
}

TEST(map_svg_in_a_browser, shows_the_failing_track_and_block_in_their_failure_colour)
{
    if (std::string missing = render_tools_missing(); !missing.empty())
        GTEST_SKIP() << missing;
    struct sample {
        const char *id;
        rate_class expected;
    };
    const std::pair<const char *, std::vector<sample>> cases[] = {
        {"floppy_720k.map",
         {{"c33h1", rate_class::every_pass}, {"c10h0", rate_class::none}, {"c5h1", rate_class::none}}},
        {"stopped_first_pass.map", {{"c70h0", rate_class::unread}}},
        {"usb_disk.map", {{"cell1125", rate_class::every_pass}, {"cell0", rate_class::none}}},
    };
    for (const auto &[map, samples] : cases) {
        SCOPED_TRACE(map);
        scratch_dir dir;
        std::string svg = dir / "map.svg", png = dir / "map.png";
        report_run run = report_of(map_fixture(map), &svg);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string picture = read_file(svg);
        int width = svg_dimension(picture, "width"), height = svg_dimension(picture, "height");
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
        ASSERT_EQ(render(svg, png, width, height, dir), "") << "no whole PNG from chromium";
        for (const sample &s : samples) {
            spot at = middle_of_first_rect(picture, s.id);
            std::string seen = pixel(png, at.x, at.y), meant = rate_colour(s.expected);
            EXPECT_TRUE(colour_near(seen, meant)) << s.id << " at " << at.x << "," << at.y << ": " << seen << " for " << meant;
        }
    }
}

} // namespace
