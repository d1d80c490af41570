// cf --scan --tracks over sim: drives: the listed tracks read in turn,
// round after round, each read's count what the sim: map and seed imply;
// the rows on a terminal; the map's list and its refusals; and every input
// --tracks refuses is one line and exit status 2.
#include "bare_process.h"
#include "e2e_support.h"

#include "drives/simulated_drive.h"
#include "reports/scan_map.h"
#include "support/run_log.h"

#include <algorithm>
#include <set>
#include <csignal>
#include <map>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace linux_layer;

// A 720 KB disk: C40 H0 lost three sectors (Sector not found), C0 H1 weak,
// C79 H0 a sector that always needs three tries.
const std::string worn = "sim:sectors=1440,geometry=80x2x9,bad=720-722:8,weak=9-17:4@0.5,soft=1430:3@1,seed=5";

struct track_seen {
    int cylinder, head, found;
    bool operator==(const track_seen &) const = default;
};

std::ostream &operator<<(std::ostream &out, const track_seen &t)
{
    return out << "C" << t.cylinder << " H" << t.head << " " << t.found;
}

// Each round reads the tracks of `cylinders` in turn (both heads), each
// read finding what the sim: drive draws for that pass.
std::vector<track_seen> expected_reads(const std::string &sim, const std::vector<int> &cylinders, int rounds)
{
    simulated_drive drive(parse_fault_map(sim).map);
    std::vector<track_seen> reads;
    for (int pass = 0; pass < rounds; ++pass)
        for (int c : cylinders)
            for (int h = 0; h < 2; ++h) {
                int found = 0;
                for (int s = 0; s < 9; ++s)
                    found += drive.drawn_in_scan(std::uint64_t(c * 2 + h) * 9 + s, pass).verdict != sector_verdict::failed;
                reads.push_back({c, h, found});
            }
    return reads;
}

std::vector<track_seen> logged_reads(const std::string &path)
{
    std::vector<track_seen> reads;
    for (const log_event &e : events_of(read_log_events(path), "scan_track"))
        reads.push_back({e["cylinder"].get<int>(), e["head"].get<int>(), e["found"].get<int>()});
    return reads;
}

TEST(track_scan, reads_the_listed_tracks_in_turn_each_finding_what_the_map_implies)
{
    scratch_dir dir;
    finished_run run = run_cf(dir, "-a '" + worn + "' --scan A --tracks 0,40,79 --passes 6 --log " + dir.file("log") +
                                       " --map " + dir.file("map"));
    // Lost sectors and retries over the listed tracks: 1 + 8.
    EXPECT_EQ(run.status, 9) << run.err;
    std::vector<track_seen> reads = logged_reads(dir.file("log"));
    EXPECT_EQ(reads, expected_reads(worn, {0, 40, 79}, 6));
    // The weak track's count moves from read to read, as a screw being turned would.
    std::set<int> weak_counts;
    for (const track_seen &t : reads)
        if (t.cylinder == 0 && t.head == 1)
            weak_counts.insert(t.found);
    EXPECT_GT(weak_counts.size(), 1u);

    // The lost sectors by their IDs, with their DOS codes.
    for (const log_event &e : events_of(read_log_events(dir.file("log")), "scan_track"))
        if (e["cylinder"] == 40 && e["head"] == 0) {
            EXPECT_EQ(e["lost"], log_event::parse("[1,2,3]"));
            EXPECT_EQ(e["lost_codes"], log_event::parse("[8,8,8]"));
        }

    parsed_scan_map parsed = parse_scan_map(read_file(dir.file("map")));
    ASSERT_EQ(parsed.trouble.why, "");
    ASSERT_TRUE(parsed.map.tracks);
    EXPECT_EQ(parsed.map.tracks->cylinders, (std::vector<std::uint32_t>{0, 40, 79}));
    EXPECT_EQ(parsed.map.done, 6u);
    // Only the listed tracks were read: C1 H0 onwards to C40 is not.
    for (const scan_extent &e : parsed.map.extents) {
        if (e.first >= 18 && e.first < 720) {
            EXPECT_EQ(e.read + e.failed, 0u) << e.first;
        }
    }
    EXPECT_NE(run.err.find("cf: scanned A: tracks 0,40,79, 6 passes of 6\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("not read yet"), std::string::npos) << run.err;
}

TEST(track_scan, report_of_its_log_tells_each_tracks_count_over_time)
{
    scratch_dir dir;
    ASSERT_EQ(run_cf(dir, "-a '" + worn + "' --scan A --tracks 0,40 --passes 5 --log " + dir.file("log")).status, 1);
    ASSERT_EQ(run_cf(dir, "--report " + dir.file("log") + " --svg " + dir.file("svg")).status, 0);
    std::string report = read_file(dir.file("out"));
    EXPECT_NE(report.find(": 20 reads of 4 tracks of drive A: over "), std::string::npos) << report;
    // In list order; the bad track's count never moved, the weak one's did.
    std::size_t c0 = report.find("\nC0 H0          5  9/9 9 9 9.0; 9 at "),
                c40 = report.find("\nC40 H0         5  6/9 6 6 6.0; 6 at ");
    EXPECT_LT(c0, c40) << report;
    EXPECT_NE(c40, std::string::npos) << report;
    std::vector<track_seen> weak;
    for (const track_seen &t : logged_reads(dir.file("log")))
        if (t.cylinder == 0 && t.head == 1)
            weak.push_back(t);
    std::string counts = "\nC0 H1          5  " + std::to_string(weak.back().found) + "/9 ";
    EXPECT_NE(report.find(counts), std::string::npos) << report;

    // One line a track and head, each a group of its own with its name.
    std::string svg = read_file(dir.file("svg"));
    for (const char *id : {"C0H0", "C0H1", "C40H0", "C40H1"})
        EXPECT_NE(svg.find(std::string("<g id=\"") + id + "\"><title>"), std::string::npos) << id;
    EXPECT_EQ(std::count(svg.begin(), svg.end(), '<') - std::count(svg.begin(), svg.end(), '>'), 0);
    if (!run_command("command -v xmllint").empty()) {
        EXPECT_EQ(run_command("xmllint --noout " + dir.file("svg") + " 2>&1 && echo well-formed"), "well-formed");
    }
    // A line of listed tracks out of what cf writes is refused.
    run_command("printf '%s\\n' '{\"event\":\"scan_track\",\"t\":1,\"cylinder\":1,\"head\":0,\"sectors\":9,"
                "\"found\":10}' >" + dir.file("bad"));
    finished_run bad = run_cf(dir, "--report " + dir.file("bad"));
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "cf: " + dir.file("bad") + ": line 1: a scan_track line without its track, its count or its "
                       "time\n");
}

TEST(track_scan, one_head_and_one_cylinder)
{
    scratch_dir dir;
    finished_run run = run_cf(dir, "-a '" + worn + "' --scan A --tracks 40 --head 0 --passes 3 --log " +
                                       dir.file("log"));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(logged_reads(dir.file("log")), (std::vector<track_seen>{{40, 0, 6}, {40, 0, 6}, {40, 0, 6}}));

    // A good track alone: every read of it found all.
    run = run_cf(dir, "-a '" + worn + "' --scan A --tracks 50-51 --head 1 --passes 2 --log " + dir.file("good"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(logged_reads(dir.file("good")),
              (std::vector<track_seen>{{50, 1, 9}, {51, 1, 9}, {50, 1, 9}, {51, 1, 9}}));
}

TEST(track_scan, its_map_resumes_only_with_the_same_list)
{
    scratch_dir dir;
    std::string map = dir.file("map");
    ASSERT_EQ(run_cf(dir, "-a '" + worn + "' --scan A --tracks 0,40 --passes 2 --map " + map).status, 1);
    finished_run more = run_cf(dir, "-a '" + worn + "' --scan A --tracks 0,40 --passes 4 --map " + map +
                                        " --log " + dir.file("log"));
    EXPECT_EQ(more.status, 1) << more.err; // weak and bad; the soft sector is on a track not listed
    EXPECT_EQ(logged_reads(dir.file("log")).size(), 8u);
    EXPECT_NE(read_file(map).find("\ndone: 4\npass: 5 0\ntracks: 0,40 both\n"), std::string::npos) << read_file(map);

    std::string before = read_file(map);
    struct { std::string args, line; } refused[] = {
        {"--tracks 0,41", "made with --tracks 0,40, not --tracks 0,41"},
        {"--tracks 0,40 --head 1", "made with --tracks 0,40, not --tracks 0,40 --head 1"},
        {"", "made with --tracks 0,40, not for a scan without --tracks"},
    };
    for (const auto &c : refused) {
        finished_run run = run_cf(dir, "-a '" + worn + "' --scan A " + c.args + " --map " + map);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.err, "cf: --map " + map + ": " + c.line + "\n");
    }
    ASSERT_EQ(run_cf(dir, "-a '" + worn + "' --scan A --map " + dir.file("whole")).status, 9);
    finished_run run = run_cf(dir, "-a '" + worn + "' --scan A --tracks 0 --map " + dir.file("whole"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "cf: --map " + dir.file("whole") + ": made without --tracks, not --tracks 0\n");
    EXPECT_EQ(read_file(map), before);
}

TEST(track_scan, stopped_by_sigterm_mid_round_and_resumed_ends_as_an_unbroken_one)
{
    using namespace std::chrono_literals;
    scratch_dir dir;
    const std::string slow = worn + ",latency=4";
    const std::string args = " --scan A --tracks 0-9,40,79 --passes 3 --map ";
    finished_run unbroken = run_cf(dir, "-a '" + slow + "'" + args + dir.file("unbroken"));
    ASSERT_EQ(unbroken.status, 9) << unbroken.err;

    bare_process cf(cf_binary, {"-a", slow, "--scan", "A", "--tracks", "0-9,40,79", "--passes", "3", "--map",
                                dir.file("stopped")},
                    {false, "", dir.file("stopped_err")});
    for (auto until = std::chrono::steady_clock::now() + 30s;
         read_file(dir.file("stopped")).find("\ndone: 1\n") == std::string::npos &&
         std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(2ms);
    kill(cf.pid(), SIGTERM);
    int status = cf.wait_exit(20s);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    parsed_scan_map stopped = parse_scan_map(read_file(dir.file("stopped")));
    ASSERT_EQ(stopped.trouble.why, "");
    ASSERT_EQ(stopped.map.done, 1u);
    // The next sector is the first of a listed track: the round goes on with it.
    const std::uint64_t next = stopped.map.next;
    EXPECT_TRUE(next % 9 == 0 && (next < 180 || next == 720 || next == 729 || next == 1422 || next == 1431)) << next;

    finished_run resumed = run_cf(dir, "-a '" + slow + "' --scan A --tracks 0-9,40,79 --map " + dir.file("stopped") +
                                           " --log " + dir.file("log"));
    EXPECT_EQ(resumed.status, unbroken.status) << resumed.err;
    EXPECT_EQ(read_file(dir.file("stopped")), read_file(dir.file("unbroken")));
    std::vector<log_event> reads = events_of(read_log_events(dir.file("log")), "scan_track");
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.front()["first_sector"], next);
    // The rest of round 2, and round 3.
    std::map<std::uint64_t, std::size_t> index_of = {{720, 20}, {729, 21}, {1422, 22}, {1431, 23}};
    std::size_t done_of_round = next < 180 ? next / 9 : index_of[next];
    EXPECT_EQ(reads.size(), 2 * 24 - done_of_round);
}

TEST(track_scan, refusals_are_one_line_and_status_2)
{
    const std::string floppy = "-a sim:sectors=1440,geometry=80x2x9 ";
    struct { std::string args, line; } cases[] = {
        {"-a sim:sectors=1440 --scan A --tracks 0", "--tracks: the medium has no tracks (its geometry is not known); "
                                                   "scan it without --tracks"},
        {floppy + "--scan A --tracks 0,80", "--tracks: cylinder 80 is past the medium's last, 79"},
        {"-a sim:sectors=720,geometry=80x1x9 --scan A --tracks 0 --head 1", "--head 1: the medium has only head 0"},
        {floppy + "--scan A --tracks ''", "--tracks wants cylinders and ranges such as 0,40,79 or 0-3, not '': an "
                                          "empty list (try cf --help)"},
        {floppy + "--scan A --tracks 4-2", "--tracks wants cylinders and ranges such as 0,40,79 or 0-3, not '4-2': "
                                           "the range 4-2 runs backwards (try cf --help)"},
        {floppy + "--scan A --tracks 1,x", "--tracks wants cylinders and ranges such as 0,40,79 or 0-3, not '1,x': "
                                           "'x' is no cylinder from 0 to 65535 nor a range of them such as 0-3 "
                                           "(try cf --help)"},
        {floppy + "--tracks 1", "--tracks goes with --scan (try cf --help)"},
        {floppy + "--scan A --head 1", "--head goes with --tracks (try cf --help)"},
        {floppy + "--scan A:0+18 --tracks 1", "--tracks reads whole tracks of the medium, not a range of --scan "
                                              "LETTER:FIRST+COUNT (try cf --help)"},
    };
    for (const auto &c : cases) {
        scratch_dir dir;
        finished_run run = run_cf(dir, c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_EQ(run.err, "cf: " + c.line + "\n") << c.args;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"err", "out"})) << c.args;
    }
    // A list longer than a map's line holds: refused before the drive is opened.
    std::string too_long = "0";
    for (int c = 2; c <= 2000; c += 2)
        too_long += "," + std::to_string(c);
    scratch_dir dir;
    finished_run run = run_cf(dir, floppy + "--scan A --tracks " + too_long + " --map " + dir.file("map"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(count_of(run.err, "\n"), 1u);
    EXPECT_TRUE(run.err.ends_with("': the list has 1001 cylinders and ranges; at most 1000 fit a map's line "
                                  "(try cf --help)\n"))
        << run.err.substr(run.err.size() - std::min<std::size_t>(run.err.size(), 200));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"err", "out"}));
}

TEST(track_scan, rows_on_a_terminal_of_80_by_24)
{
    for (const char *mode : {"ansi", "vt52"}) {
        pty_session cf(cf_binary, {"--terminal", mode, "-a", worn + ",latency=5", "--scan", "A", "--tracks",
                                   "0,40,79", "--passes", "1000"});
        // Six reads of every track shown.
        ASSERT_TRUE(cf.wait_for([](const screen_model &s) { return s.row(8).size() > 24 && s.row(8)[23] != ' '; }))
            << cf.screen().dump();
        const screen_model &screen = cf.screen();
        const char *labels[] = {"C0 H0", "C0 H1", "C40 H0", "C40 H1", "C79 H0", "C79 H1"};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(screen.row(3 + i).substr(0, std::string(labels[i]).size()), labels[i])
                << mode << "\n" << screen.dump();
        // The count, then one character a read, newest last; best, worst and mean at the right.
        EXPECT_EQ(screen.row(3).substr(14, 10), "9/9 ......") << screen.dump();
        EXPECT_EQ(screen.row(5).substr(14, 10), "6/9 333333") << screen.dump();
        EXPECT_EQ(screen.row(7).substr(14, 10), "9/9 ssssss") << screen.dump();
        EXPECT_EQ(screen.row(5).substr(screen.row(5).size() - 8), " 6 6 6.0") << screen.dump();
        EXPECT_NE(screen.row(22).find("Sector not found 3"), std::string::npos) << screen.dump();
        EXPECT_NE(screen.row(23).find(" of 1000"), std::string::npos) << screen.dump();
        cf.send("x");
        EXPECT_EQ(exit_status(cf.wait_exit()), 9);
    }
}

TEST(track_scan, beep_change_rings_when_a_tracks_count_changes)
{
    // C0 H1 is weak: its count moves; C40 H0 always loses the same three.
    for (auto [tracks, rings] : {std::pair{"40", false}, std::pair{"0", true}}) {
        pty_session cf(cf_binary, {"--terminal", "ansi", "-a", worn + ",latency=20", "--scan", "A", "--tracks", tracks,
                                   "--passes", "12", "--beep", "change"});
        EXPECT_EQ(exit_status(cf.wait_exit(std::chrono::seconds(30))), 1) << tracks;
        EXPECT_EQ(cf.output().find('\a') != std::string::npos, rings) << tracks;
    }
}

} // namespace
