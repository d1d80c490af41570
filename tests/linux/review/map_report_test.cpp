// cf --report MAP [--svg FILE] through run_report: a scan's map told from a
// log by its first line; its text on a small table of maps; the classes of
// the picture's colours at their edges; the maps it refuses; and what the
// picture holds, by tracks or as a block map.
#include "report_fixture.h"
#include "reports/scan_map.h"
#include "review/map_figures.h"
#include "review/map_picture.h"
#include "review/map_report.h"
#include "support/host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace {

using namespace linux_layer;

// CF_MAP_FIXTURES gives the folder and the slash is added here, so the macro need not end in one.
// The tests read these maps but write altered ones into a scratch_dir, which leaves the fixtures
// the same for the other tests.
std::string map_fixture(const std::string &name) { return std::string(CF_MAP_FIXTURES) + "/" + name; }

// A map's text from its header lines and its extents.
std::string map_text(const std::string &header, const std::vector<scan_extent> &extents)
{
    // No newline is added here, and a map that ends in the middle of a line is refused, so
    // format_extent has to end each line itself and the header has to end with one too.
    std::string text = header;
    char buffer[256];
    for (const scan_extent &e : extents) {
        // A new report_text for each extent starts again at the front of the shared buffer, so a
        // line holds one extent and not the ones before it.
        report_text line(buffer, sizeof buffer);
        format_extent(e, line);
        text.append(line.data(), line.size());
    }
    return text;
}

// The lines need not follow each other directly in the report: others may stand between them, but
// one that comes too early counts as missing.
struct text_case {
    const char *map;
    std::vector<std::string> lines; // each found in the report, in this order
};

// The figures of a case hang together. On the floppy, 1404 + 20 + 4 + 3 + 9 make its 1440 sectors,
// and 16 listed is 4 + 3 + 9, as sectors of unknown tries are not listed. The 36 failed reads of
// C33 H1 are 9 sectors times 4 passes. On the disk 8 bad sectors must not vanish in rounding,
// hence >99.9% and <0.1%, and they start at 2^32, where a 32-bit sector number would wrap to 0.
TEST(map_report, tells_each_map_by_verdict_worst_first_with_places_and_codes)
{
    const text_case cases[] = {
        {"floppy_720k.map",
         {"  3 passes done of 4; pass 4 stopped before sector 1400",
          "  read at the first try               1404   97.5%", "  read, tries unknown                   20    1.4%",
          "  soft (read after retries)              4    0.3%", "  failed on some passes                  3    0.2%",
          "  failed on every pass                   9    0.6%", "  not read                               0    0.0%",
          "Failed and soft sectors, worst first: 16 sectors in 3 runs",
          "  603-611 (C33 H1 S1-C33 H1 S9): failed 4 of 4 passes, last Sector not found (code 8)",
          "  600-602 (C33 H0 S7-C33 H0 S9): failed 1 of 4 passes, last Data error (code 4)",
          "  100-103 (C5 H1 S2-C5 H1 S5): soft on 2 of 4 passes", "Worst tracks:",
          "  C33 H1, sectors 603-611: 9 failed (9 on every pass), 0 soft; 36 failed reads, 0 soft reads",
          "  C33 H0, sectors 594-602: 3 failed (0 on every pass), 0 soft; 3 failed reads, 0 soft reads",
          "  C5 H1, sectors 99-107: 0 failed (0 on every pass), 4 soft; 0 failed reads, 8 soft reads"}},
        {"stopped_first_pass.map",
         {"  0 passes done; pass 1 stopped before sector 700", "  read at the first try                700   48.6%",
          "  not read                             740   51.4%", "No sector failed or was soft."}},
        {"usb_disk.map",
         {"  sectors 0-7814037167 (7814037168) of a medium of 7814037168, serial WD-WCC4E0000000",
          "  read at the first try         7814037160  >99.9%", "  failed on every pass                   8   <0.1%",
          "  4294967296-4294967303: failed 2 of 2 passes, last Data error (code 4)", "Worst regions of 2048 sectors:",
          "  sectors 4294967296-4294969343: 8 failed (8 on every pass), 0 soft; 16 failed reads, 0 soft reads"}},
    };
    for (const text_case &c : cases) {
        SCOPED_TRACE(c.map);
        report_run run = report_of(map_fixture(c.map));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::size_t at = 0;
        for (const std::string &line : c.lines) {
            // The added newline pins the end of the line, so a longer line that merely begins with
            // the same text does not match. The search starts after the previous match, which is
            // what checks the order.
            std::size_t found = run.out.find(line + "\n", at);
            EXPECT_NE(found, std::string::npos) << "'" << line << "' after offset " << at << " in:\n" << run.out;
            // After a miss the offset stays where it was, so one missing line does not make the
            // lines after it fail as well.
            at = found == std::string::npos ? at : found + line.size();
        }
    }
}

TEST(map_report, lists_only_the_worst_runs_and_says_how_many_there_are)
{
    // 100 runs that failed on some passes, and one, in the middle, on every pass:
    // the list shows the worst first, and a bounded number.
    std::vector<scan_extent> extents;
    // 201 extents of 10 sectors fill the range 0 2010 exactly. Even ones read well and part the
    // odd ones, which gives 100 separate runs of 1000 sectors in all.
    for (std::uint64_t i = 0; i < 201; ++i) {
        // Extent 1 gives 1 % 5 == 1, so one failure, while extent 3 gives two. That is why 30-39,
        // and not 10-19, is expected right after the worst run.
        std::uint64_t failed = i % 2 == 0 ? 0 : i % 5 == 1 ? 1 : 2;
        // Reads and failures add up to the 5 passes. The code is -1 where nothing failed, because
        // 0 is a real code, as the next case uses.
        scan_extent e{i * 10, 10, 5 - failed, 0, failed, failed ? 11 : -1, 0};
        // By the rule above extent 101 would have failed just once. Here it has no good read and
        // code 0, so it must come first in the list although it lies in the middle of the medium.
        if (i == 101)
            e = {i * 10, 10, 0, 0, 5, 0, 0};
        extents.push_back(e);
    }
    scratch_dir dir;
    std::string path = dir / "many.map";
    // The unnamed stream is closed at the end of this statement, so the map is whole on disk
    // before report_of opens it. A named stream would have to be closed first.
    std::ofstream(path) << map_text("cf map 1\nrange: 0 2010\nmedium: 2010\ngeometry: none\nserial: none\nsector0: none\n"
                                    "passes: 5\ndone: 5\npass: 6 0\n",
                                    extents);
    report_run run = report_of(path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Failed and soft sectors, worst first: 1000 sectors in 100 runs, the worst " +
                           std::to_string(listed_runs) + " shown\n  1010-1019: failed 5 of 5 passes, last Write-protect error (code 0)\n"
                           "  30-39: failed 2 of 5 passes, last Read fault (code 11)\n"),
              std::string::npos)
        << run.out;
    // Digits must follow the two spaces directly, so the lines of the worst regions, which begin
    // with the word "sectors", are not counted as runs.
    std::regex run_line("\n  [0-9]+-[0-9]+: failed");
    EXPECT_EQ(std::distance(std::sregex_iterator(run.out.begin(), run.out.end(), run_line), std::sregex_iterator()),
              static_cast<long>(listed_runs));
}

TEST(map_figures, classes_a_sector_by_its_failure_rate_with_exact_edges)
{
    // The rate is failed out of read plus failed: 199 and 1 give 0.5 %, 99 and 1 give exactly 1 %
    // and so fall in the next class up. Nine failures with one good read are still half_or_more,
    // since every_pass needs no good read at all. Without a failure, soft goes before
    // tries_unknown.
    struct rate_case {
        std::uint64_t read, soft, failed, unknown;
        rate_class expected;
    } cases[] = {
        {3, 0, 0, 0, rate_class::none},        {0, 0, 0, 0, rate_class::unread},
        {3, 0, 0, 1, rate_class::tries_unknown}, {3, 1, 0, 1, rate_class::soft},
        {199, 0, 1, 0, rate_class::under_1},   {99, 0, 1, 0, rate_class::under_10}, // 1 of 100 is not under 1 %
        {19, 0, 1, 0, rate_class::under_10},   {9, 0, 1, 0, rate_class::under_50},  // 1 of 10 is not under 10 %
        {3, 2, 1, 0, rate_class::under_50},    {1, 0, 1, 0, rate_class::half_or_more},
        {1, 0, 9, 0, rate_class::half_or_more}, {0, 0, 1, 0, rate_class::every_pass},
    };
    for (const rate_case &c : cases) {
        scan_extent e{0, 1, c.read, c.soft, c.failed, c.failed ? 4 : -1, c.unknown};
        EXPECT_EQ(rate_class_of(e), c.expected) << c.read << " read, " << c.soft << " soft, " << c.failed << " failed";
    }
    // Each class a colour of its own.
    std::set<std::string> colours;
    // The set drops equal colours, so its size matches the number of classes only if no two share
    // one. The block map test below tells the class of a cell by its colour alone and relies on
    // this.
    for (int c = 0; c < rate_classes; ++c)
        colours.insert(rate_colour(static_cast<rate_class>(c)));
    EXPECT_EQ(colours.size(), static_cast<std::size_t>(rate_classes));
}

TEST(map_report, refuses_a_bad_map_in_one_line_naming_the_file_and_draws_nothing)
{
    const std::string header = "cf map 1\nrange: 0 10\nmedium: 10\ngeometry: none\nserial: none\nsector0: none\n"
                               "passes: 1\ndone: 1\npass: 2 0\n";
    // Each text breaks one rule. The extents 0 5 and 6 4 leave out sector 5, a lone 0 5 stops
    // short of 10, and the last map is complete but for its final newline.
    const std::pair<const char *, std::string> cases[] = {
        {"a newer format", "cf map 2\n"},
        {"the map lacks its 'medium:' line", "cf map 1\nrange: 0 10\n"},
        {"a malformed extent at line 10", header + "0 10 1 0 0 x 0\n"},
        {"an extent that overlaps or leaves a gap at line 11", header + "0 5 1 0 0 - 0\n6 4 1 0 0 - 0\n"},
        {"the extents do not cover the range", header + "0 5 1 0 0 - 0\n"},
        {"the map ends in the middle of a line", header + "0 10 1 0 0 - 0"},
    };
    scratch_dir dir;
    for (const auto &[why, text] : cases) {
        SCOPED_TRACE(why);
        std::string path = dir / "bad.map", svg = dir / "bad.svg";
        std::ofstream(path) << text;
        report_run run = report_of(path, &svg);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the program and the file.
        EXPECT_EQ(run.err.rfind("cf: " + path + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
        // The folder is shared by the cases, so a picture left by one of them would show up here
        // in the later ones too.
        EXPECT_FALSE(std::filesystem::exists(svg));
    }
}

// An ASSERT needs a function that returns void, so a failed run is only noted here and the caller
// goes on with whatever was read. Each call with the same dir writes over the same picture.svg.
std::string picture_of(const std::string &map, const scratch_dir &dir)
{
    std::string svg = dir / "picture.svg";
    report_run run = report_of(map, &svg);
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file(svg);
}

TEST(map_picture, names_every_track_of_the_range_by_its_id_and_title)
{
    scratch_dir dir;
    std::string svg = picture_of(map_fixture("floppy_720k.map"), dir);
    // The pattern holds a parenthesis followed by a quote, which would end a plain raw string; the
    // re delimiter prevents that.
    std::regex track(R"re(<g id="c([0-9]+)h([0-9]+)" class="track"><title>(C[0-9]+ H[0-9]+), sectors [^<]*</title>)re");
    std::set<std::pair<int, int>> seen;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), track); m != std::sregex_iterator(); ++m) {
        int c = std::stoi((*m)[1]), h = std::stoi((*m)[2]);
        EXPECT_EQ((*m)[3], "C" + std::to_string(c) + " H" + std::to_string(h));
        seen.insert({c, h});
    }
    // 1440 sectors at 9 a track make 160 tracks, 80 cylinders of 2 heads. The set counts a track
    // once, so a repeated id cannot stand in for a missing one.
    EXPECT_EQ(seen.size(), 160u);
    EXPECT_NE(svg.find("<g id=\"c33h1\" class=\"track\"><title>C33 H1, sectors 603-611: 9 failed on every pass; "
                       "36 failed reads, 0 soft reads</title>"),
              std::string::npos);
    for (int c = 0; c < rate_classes; ++c) // the legend states every class
        EXPECT_NE(svg.find(rate_legend(static_cast<rate_class>(c))), std::string::npos) << c;
    EXPECT_EQ(svg.find("class=\"block\""), std::string::npos);
}

TEST(map_picture, draws_a_medium_without_tracks_or_too_many_as_a_block_map)
{
    scratch_dir dir;
    // A geometry with more tracks than the tracked picture draws.
    std::string big = dir / "big.map";
    // 1024 x 16 is 16384 tracks, and times 63 it is the 1032192 sectors of the range. Sector 1000
    // was read once and failed once, a rate of one half.
    std::ofstream(big) << "cf map 1\nrange: 0 1032192\ndrive: /dev/sdb\nmedium: 1032192\ngeometry: 1024x16x63\nserial: none\n"
                          "sector0: none\npasses: 1\ndone: 1\npass: 2 0\n0 1000 1 0 0 - 0\n1000 1 1 0 1 4 0\n"
                          "1001 1031191 1 0 0 - 0\n";
    // And the largest range a map can hold, 2^64 - 1 sectors.
    std::string largest = dir / "largest.map";
    // 1001 + 18446744073709550614 is 18446744073709551615, the largest 64-bit value, so the end of
    // the last extent just fits and one sector more would wrap to 0.
    std::ofstream(largest) << "cf map 1\nrange: 0 18446744073709551615\ndrive: /dev/sdb\nmedium: 18446744073709551615\ngeometry: none\n"
                              "serial: none\nsector0: none\npasses: 1\ndone: 1\npass: 2 0\n0 1000 1 0 0 - 0\n"
                              "1000 1 1 0 1 4 0\n1001 18446744073709550614 1 0 0 - 0\n";
    for (const std::string &map : {map_fixture("usb_disk.map"), big, largest}) {
        SCOPED_TRACE(map);
        std::string svg = picture_of(map, dir);
        std::regex cell(R"re(<rect id="cell([0-9]+)" class="block" [^>]*fill="(#[0-9a-f]{6})"><title>([^<]*)</title>)re");
        std::size_t cells = 0, failing = 0;
        for (auto m = std::sregex_iterator(svg.begin(), svg.end(), cell); m != std::sregex_iterator(); ++m, ++cells)
            if ((*m)[2] == rate_colour(rate_class::every_pass)) {
                // Only the usb_disk map has a sector that failed on every pass. Its 8 bad sectors
                // must land in one cell.
                ++failing;
                EXPECT_NE((*m)[3].str().find("8 failed on every pass"), std::string::npos) << (*m)[3];
            } else if ((*m)[2] != rate_colour(rate_class::none)) {
                ++failing;
                // The other two maps have one sector that failed half its reads. Its cell must
                // show that class although nearly all its other sectors read well, so a cell is
                // coloured by its worst sector and not by an average.
                EXPECT_EQ((*m)[2], rate_colour(rate_class::half_or_more)) << (*m)[3];
            }
        EXPECT_EQ(cells, most_blocks);
        EXPECT_EQ(failing, 1u);
        EXPECT_EQ(svg.find("class=\"track\""), std::string::npos);
    }
}

TEST(map_picture, is_well_formed_and_self_contained_whatever_the_names_hold)
{
    // command -v prints where the tool is, or nothing if there is none, so empty output means it
    // is not installed.
    bool have_xmllint = !run_command("command -v xmllint").empty();
    scratch_dir dir;
    // The name holds markup characters, quotes, a terminal escape sequence and a byte that is not
    // valid UTF-8, each of which would spoil the picture if copied into it as it is.
    std::string odd = dir / "a&b<c>\"d\"\x1b]0;t\x07\xff.map";
    std::string text = read_file(map_fixture("floppy_720k.map"));
    // 12 is the length of "serial: none". The byte \x01 is not allowed in XML 1.0 even as a
    // character reference, so escaping it is not enough for xmllint to accept the picture.
    text.replace(text.find("serial: none"), 12, "serial: <&>\"\x01\xff");
    std::ofstream(odd) << text;
    for (const std::string &map : {map_fixture("floppy_720k.map"), map_fixture("usb_disk.map"), odd}) {
        SCOPED_TRACE(map);
        std::string svg = picture_of(map, dir);
        if (have_xmllint) {
            std::ofstream(dir / "check.svg") << svg;
            // The / binds tighter than +, so the path is built first and then joined to the
            // command. The echo runs only if xmllint succeeds, and 2>&1 brings its complaints into
            // the compared text.
            EXPECT_EQ(run_command("xmllint --noout " + dir / "check.svg" + " 2>&1 && echo well-formed"), "well-formed");
        }
        for (const char *outside : {"<script", "href", "url(", "@import", "<image", "<foreignObject", "onload="})
            EXPECT_EQ(svg.find(outside), std::string::npos) << outside;
        EXPECT_NE(svg.find("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>"), std::string::npos);
    }
    // The skip comes last because it leaves the test at once; here the checks that need no xmllint
    // have already run.
    if (!have_xmllint)
        GTEST_SKIP() << "xmllint is not installed (tools/install-deps --tests installs it): well-formedness not checked";
}

TEST(map_picture, keeps_off_the_map_itself_and_what_is_no_regular_file)
{
    scratch_dir dir;
    std::string map = dir / "kept.map";
    std::string text = read_file(map_fixture("stopped_first_pass.map"));
    std::ofstream(map) << text;
    // The three targets are the map itself, a device and a folder. The map is sound, yet nothing
    // is printed for it: a refused picture refuses the whole run.
    for (const std::string &svg : {map, std::string("/dev/null"), dir.path()}) {
        SCOPED_TRACE(svg);
        report_run run = report_of(map, &svg);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("cf: --svg " + svg + ": ", 0), 0u) << run.err;
        if (svg == map) {
            EXPECT_NE(run.err.find("the map itself"), std::string::npos) << run.err;
        }
    }
    // The status alone would not show a map that was emptied before the refusal, so its content is
    // compared as well.
    EXPECT_EQ(read_file(map), text);
}

// The picture keeps off the drive the map names, by its path as given or
// taken from the map's folder; a map that names none has no picture.
TEST(map_picture, keeps_off_the_drive_the_map_names_and_is_refused_without_one)
{
    scratch_dir dir;
    const std::string image = dir / "disk one.img";
    // The image has the 1440 sectors of the map at 512 bytes, filled with one byte value so that a
    // write anywhere in it shows in the comparison at the end.
    std::ofstream(image) << std::string(1440 * 512, '\xf6');
    const std::string with = read_file(map_fixture("stopped_first_pass.map"));
    // The newline in front ties the match to the start of a line. The replacement below puts it
    // back, so an empty drive_line removes the line and leaves the one before it whole.
    const std::string fixture_drive = "\ndrive: /dev/fd1\n";
    // Without a match find gives npos and the replace below would throw, so the test stops here if
    // the fixture names another drive.
    ASSERT_NE(with.find(fixture_drive), std::string::npos);
    auto map_naming = [&](const std::string &name, const std::string &drive_line) {
        std::string text = with;
        // The map writes the space of the file name as %20, while the image on disk has a real
        // space, so the two match only if the drive's path is decoded first.
        text.replace(text.find(fixture_drive), fixture_drive.size(), "\n" + drive_line);
        std::ofstream(dir / name) << text;
        return dir / name;
    };
    struct { std::string map, svg, why; } cases[] = {
        {map_naming("absolute.map", "drive: " + dir.path() + "/disk%20one.img\n"), image,
         "the image of the drive scanned; cf never writes to a disk"},
        // Relative: the scan ran in the map's folder.
        {map_naming("relative.map", "drive: disk%20one.img\n"), image,
         "the image of the drive scanned; cf never writes to a disk"},
        {map_naming("none.map", ""), dir / "picture.svg",
         "the map names no drive (it has no 'drive:' line), so cf cannot tell that the picture keeps off the disk "
         "scanned"},
    };
    for (const auto &c : cases) {
        report_run run = report_of(c.map, &c.svg);
        EXPECT_EQ(run.status, 2) << c.map;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "cf: --svg " + c.svg + ": " + c.why + "\n");
    }
    EXPECT_EQ(read_file(image), std::string(1440 * 512, '\xf6'));
    // This has to come before the drawing below, which makes a file of the same name.
    EXPECT_FALSE(std::filesystem::exists(dir / "picture.svg"));
    // Elsewhere the picture is drawn.
    std::string svg = dir / "picture.svg";
    // The map that was refused above with the image as target is accepted with another one, so the
    // refusal hangs on where the picture goes and not on the map.
    report_run drawn = report_of(dir / "absolute.map", &svg);
    EXPECT_EQ(drawn.status, 0) << drawn.err;
}

} // namespace
