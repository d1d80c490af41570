// The scan's map file: written as documented, read back the same, and
// refused where it is not a whole, consistent cf map.
#include "reports/scan_map.h"

#include "support/case_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace linux_layer;

// The tests cut and patch this text by exact content and offset. Its extents join end to end,
// 100+10=110, 110+1=111, 111+9=120 and 120+30=150, the end of the range of 50 that starts at 100.
// Changing a number or a line's length breaks the cases below.
const std::string sample = "cf map 1\n"
                           "range: 100 50\n"
                           "medium: 2880\n"
                           "geometry: 80x2x18\n"
                           "serial: none\n"
                           "sector0: 00ff00ff00ff00ff\n"
                           "passes: 3\n"
                           "done: 1\n"
                           "pass: 2 120\n"
                           "100 10 2 0 0 - 0\n"
                           "110 1 1 0 1 0 0\n"
                           "111 9 2 1 0 - 0\n"
                           "120 30 1 0 0 - 0\n";

TEST(scan_map, reads_back_what_it_writes)
{
    parsed_scan_map parsed = parse_scan_map(sample);
    ASSERT_EQ(parsed.trouble.why, "");
    const scan_map &map = parsed.map;
    EXPECT_EQ(map.first, 100u);
    EXPECT_EQ(map.medium.shape.cylinders, 80u);
    EXPECT_EQ(map.medium.sector0, 0x00ff00ff00ff00ffull);
    EXPECT_EQ(map.passes, 3u);
    EXPECT_EQ(map.pass, 2u);
    EXPECT_EQ(map.next, 120u);
    ASSERT_EQ(map.extents.size(), 4u);
    EXPECT_EQ(map.extents[1].last_code, 0);
    // A "-" in the sixth field reads back as -1, which keeps it apart from the real code 0 in the
    // extent before.
    EXPECT_EQ(map.extents[2].last_code, -1);
    // Byte-for-byte equality holds only while the sample is in the exact form format_map writes,
    // with no drive line for an empty drive.
    EXPECT_EQ(format_map(map), sample);
}

TEST(scan_map, a_map_without_limits_or_geometry_says_none)
{
    scan_map map;
    // Both are 4 so that the single extent 0 to 3 covers the range and the range fits the medium;
    // otherwise the parse below would be refused.
    map.count = map.medium.sectors = 4;
    // The space and the escape byte are each written as an underscore, so this serial does not
    // read back as it was set.
    map.medium.serial = "WD-1 2\x1b";
    map.extents.push_back({0, 4, 0, 0, 0, -1, 0});
    std::string text = format_map(map);
    EXPECT_NE(text.find("geometry: none\nserial: WD-1_2_\nsector0: none\npasses: none\n"), std::string::npos) << text;
    EXPECT_EQ(parse_scan_map(text).trouble.why, "");
}

TEST(scan_map, is_written_whole_however_long_its_serial_and_drive)
{
    scan_map map;
    map.count = map.medium.sectors = 4;
    map.extents.push_back({0, 4, 0, 0, 0, -1, 0});
    map.medium.serial = std::string(5000, 'S');
    // Each newline is written as the three characters %0A, so the drive takes 15000 characters in
    // the file.
    map.drive = std::string(5000, '\n');
    parsed_scan_map back = parse_scan_map(format_map(map));
    ASSERT_EQ(back.trouble.why, "");
    EXPECT_EQ(back.map.medium.serial, map.medium.serial);
    EXPECT_EQ(back.map.drive, map.drive);
}

TEST(scan_map, keeps_the_drive_on_one_line_escaped_and_reads_it_back)
{
    // Each expected line includes its neighbours, which pins the drive between the range and the
    // medium as well as its escapes.
    struct { std::string path, line; } cases[] = {
        {"/dev/sdb", "\nrange: 100 50\ndrive: /dev/sdb\nmedium: 2880\n"},
        {"img/a b\n%\x01\xff", "\nrange: 100 50\ndrive: img/a%20b%0A%25%01%FF\nmedium: 2880\n"},
    };
    for (const auto &c : cases) {
        scan_map map = parse_scan_map(sample).map;
        map.drive = c.path;
        std::string text = format_map(map);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        parsed_scan_map back = parse_scan_map(text);
        ASSERT_EQ(back.trouble.why, "") << text;
        EXPECT_EQ(back.map.drive, c.path);
    }
    EXPECT_EQ(parse_scan_map(sample).map.drive, "");
    // Offset 23 is the end of the range line (9 + 14 characters). Lower-case hex digits, and
    // escapes the writer would not use, are read too.
    EXPECT_EQ(parse_scan_map(std::string(sample).insert(23, "drive: %2fdev%2Fsdc\n")).map.drive, "/dev/sdc");

    const std::string bad = "a malformed line at line 3 (wanted 'drive: PATH', its bytes outside printable ASCII as %XX)";
    // Covers an empty path, cut-off escapes, digits that are not hex, an escaped zero byte, and
    // raw bytes that should have been escaped.
    for (const char *value : {"", "%", "%4", "%G0", "%4g", "%00", "a\tb", "a b", "\xe9"})
        EXPECT_EQ(parse_scan_map(std::string(sample).insert(23, "drive: " + std::string(value) + "\n")).trouble.why,
                  bad) << value;
    // Only right after the range.
    EXPECT_EQ(parse_scan_map(std::string(sample).insert(36, "drive: /dev/sdb\n")).trouble.why,
              "a malformed line at line 4 (wanted 'geometry: ...')");
}

struct refused_case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    std::string from, to; // `sample` with `from` replaced by `to`
    const char *reason;
};

class refused_map : public testing::TestWithParam<refused_case> {};

TEST_P(refused_map, says_why)
{
    std::string text = sample;
    const refused_case &c = GetParam();
    // Replaces the first match only. A `from` that is not in the sample makes find return npos,
    // and replace then throws.
    text.replace(text.find(c.from), c.from.size(), c.to);
    EXPECT_EQ(parse_scan_map(text).trouble.why, c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    cases, refused_map,
    testing::Values(
        refused_case{"log", "cf map 1\n", "{\"event\":\"start\"}\n",
                     "not a cf map (its first line is not 'cf map 1')"},
        refused_case{"newer", "cf map 1\n", "cf map 2\n", "a map of a newer format (cf map 2) than this cf reads"},
        refused_case{"key_out_of_order", "medium: 2880\ngeometry: 80x2x18\n", "geometry: 80x2x18\nmedium: 2880\n",
                     "a malformed line at line 3 (wanted 'medium: ...')"},
        refused_case{"missing_key", "done: 1\n", "", "a malformed line at line 8 (wanted 'done: ...')"},
        refused_case{"bad_hash", "00ff00ff00ff00ff", "00ff00ff", "a malformed line at line 6 (wanted 'sector0: ...')"},
        refused_case{"bad_code", "110 1 1 0 1 0 0", "110 1 1 0 1 256 0", "a malformed extent at line 11"},
        refused_case{"extra_field", "120 30 1 0 0 - 0", "120 30 1 0 0 - 0 7", "a malformed extent at line 13"},
        refused_case{"gap", "111 9 2 1 0 - 0", "112 8 2 1 0 - 0", "an extent that overlaps or leaves a gap at line 12"},
        refused_case{"overlap", "111 9 2 1 0 - 0", "110 10 2 1 0 - 0",
                     "an extent that overlaps or leaves a gap at line 12"},
        refused_case{"past_the_range", "120 30", "120 31", "an extent past the end of the range at line 13"},
        refused_case{"overflow", "120 30", "120 18446744073709551615", "an extent past the end of the range at line 13"},
        refused_case{"short", "120 30 1 0 0 - 0\n", "", "the extents do not cover the range"},
        refused_case{"cut_line", "120 30 1 0 0 - 0\n", "120 30 1 0 0 - 0", "the map ends in the middle of a line"},
        refused_case{"range_past_medium", "medium: 2880", "medium: 120", "a range or position outside the medium"},
        refused_case{"next_outside", "pass: 2 120", "pass: 2 99", "a range or position outside the medium"},
        refused_case{"zero_count", "110 1 1 0 1 0 0", "110 0 1 0 1 0 0", "a malformed extent at line 11"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(scan_map, sector0_hash_is_none_for_zeros)
{
    char sector[512] = {};
    EXPECT_FALSE(sector0_hash(sector, sizeof sector));
    // Only the last byte is set, so a check that stopped short of the full 512 bytes would still
    // take the sector for zeros.
    sector[511] = 1;
    EXPECT_TRUE(sector0_hash(sector, sizeof sector));
}

} // namespace
