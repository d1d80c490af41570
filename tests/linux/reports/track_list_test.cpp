// The cylinders of --tracks: what the list takes and refuses, and the map's
// "tracks:" line read back as written.
#include "reports/scan_map.h"
#include "reports/track_list.h"

#include <gtest/gtest.h>

namespace {

using namespace linux_layer;

// Order counts as part of the value: 79,0-2,40 must keep 79 in front, so comparing the vectors
// fails if the parser ever sorts. A range is opened where it stands.
TEST(track_list, takes_numbers_and_ranges_in_the_order_given)
{
    // The edges are a range of one, 7-7, and 65535, the highest cylinder the list takes.
    struct { const char *text; std::vector<std::uint32_t> cylinders; } cases[] = {
        {"0,40,79", {0, 40, 79}},
        {"0-3", {0, 1, 2, 3}},
        {"79,0-2,40", {79, 0, 1, 2, 40}},
        {"7-7", {7}},
        {"65535", {65535}},
    };
    for (const auto &c : cases) {
        parsed_track_list parsed = parse_track_list(c.text);
        EXPECT_EQ(parsed.trouble.why, "") << c.text;
        EXPECT_EQ(parsed.list.cylinders, c.cylinders) << c.text;
    }
}

TEST(track_list, refuses_what_is_no_list)
{
    // An empty item, between two commas or after the last, is named as ''. 4294967296 is 2 to the
    // 32nd and would wrap to 0 in 32 bits, so it must be refused and not read as 0-0. In 3,1-4 the
    // second 3 is hidden inside a range.
    struct { const char *text, *why; } cases[] = {
        {"", "an empty list"},
        {"4-2", "the range 4-2 runs backwards"},
        {"1,,2", "'' is no cylinder from 0 to 65535 nor a range of them such as 0-3"},
        {"1,", "'' is no cylinder from 0 to 65535 nor a range of them such as 0-3"},
        {"-3", "'-3' is no cylinder from 0 to 65535 nor a range of them such as 0-3"},
        {"1-2-3", "'1-2-3' is no cylinder from 0 to 65535 nor a range of them such as 0-3"},
        {"65536", "'65536' is no cylinder from 0 to 65535 nor a range of them such as 0-3"},
        {"0-4294967296", "'0-4294967296' is no cylinder from 0 to 65535 nor a range of them such as 0-3"},
        {"3,1-4", "cylinder 3 is listed twice"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_track_list(c.text).trouble.why, c.why) << c.text;
}

// "0,2,4,..." of `entries` cylinders, or of pairs "0-1,4-5,..." that the map writes as two each.
std::string spaced_list(std::size_t entries, bool pairs)
{
    std::string text;
    // Gaps keep the entries from joining: singles step by 2 (0,2,4), pairs by 4 (0-1,4-5), so no
    // run of three cylinders arises that the map could write as one range.
    for (std::size_t i = 0; i < entries; ++i)
        text += (i ? "," : "") + (pairs ? std::to_string(4 * i) + "-" + std::to_string(4 * i + 1) : std::to_string(2 * i));
    return text;
}

TEST(track_list, takes_at_most_a_thousand_entries_as_the_map_writes_them_and_reads_its_own_line_back)
{
    // The limit counts entries as written, not as typed: 501 pairs make 1002 entries, while 0-3999
    // is 4000 cylinders and one entry.
    struct { std::string text; const char *why; } cases[] = {
        {spaced_list(1000, false), ""},
        {spaced_list(1001, false), "the list has 1001 cylinders and ranges; at most 1000 fit a map's line"},
        {spaced_list(500, true), ""},
        {spaced_list(501, true), "the list has 1002 cylinders and ranges; at most 1000 fit a map's line"},
        // Runs of three or more are one range however they were given.
        {"0-3999", ""},
    };
    for (const auto &c : cases) {
        parsed_track_list parsed = parse_track_list(c.text);
        EXPECT_EQ(parsed.trouble.why, c.why) << c.text.substr(0, 40);
        // A refused list has nothing to write to a map.
        if (parsed.trouble)
            continue;
        scan_map map;
        // The medium and the range are both 8000 sectors, and one extent covers them, so that the
        // map is whole and only its tracks line is on trial.
        map.count = map.medium.sectors = 4000 * 2;
        map.extents.push_back({0, map.count});
        map.tracks = parsed.list;
        parsed_scan_map back = parse_scan_map(format_map(map));
        ASSERT_EQ(back.trouble.why, "") << c.text.substr(0, 40);
        EXPECT_EQ(back.map.tracks, map.tracks);
    }
}

TEST(track_list, map_keeps_the_list_and_its_head)
{
    // Head -1 stands for both sides and is written as the word; 0 and 1 are written as digits.
    for (int head : {-1, 0, 1}) {
        scan_map map;
        map.count = map.medium.sectors = 1440;
        map.medium.shape = {80, 2, 9, 512, 1, false};
        map.extents.push_back({0, 1440});
        // 5,6 is a run of two and stays two entries; 0-3 is long enough to stay a range.
        map.tracks = parse_track_list("79,0-3,5,6,40").list;
        map.tracks->head = head;
        std::string text = format_map(map);
        EXPECT_NE(text.find(head < 0 ? "\ntracks: 79,0-3,5,6,40 both\n" : "\ntracks: 79,0-3,5,6,40 " +
                                                                               std::to_string(head) + "\n"),
                  std::string::npos) << text;
        parsed_scan_map parsed = parse_scan_map(text);
        ASSERT_EQ(parsed.trouble.why, "") << text;
        EXPECT_EQ(parsed.map.tracks, map.tracks);
    }
    // A map without the line has no list; a malformed one is refused.
    const std::string header = "cf map 1\nrange: 0 1440\nmedium: 1440\ngeometry: 80x2x9\nserial: none\n"
                               "sector0: none\npasses: 1\ndone: 0\npass: 1 0\n";
    EXPECT_FALSE(parse_scan_map(header + "0 1440 0 0 0 - 0\n").map.tracks);
    for (const char *line : {"tracks: 0,40\n", "tracks: 4-2 both\n", "tracks: 0 2\n", "tracks:  both\n"})
        EXPECT_EQ(parse_scan_map(header + line + "0 1440 0 0 0 - 0\n").trouble.why,
                  "a malformed line at line 10 (wanted 'tracks: LIST HEAD')") << line;
    // After the first extent only extents are expected, so a well-formed tracks line in that place
    // is refused as an extent.
    EXPECT_EQ(parse_scan_map(header + "0 1440 0 0 0 - 0\ntracks: 0 both\n").trouble.why, "a malformed extent at line 11");
}

} // namespace
