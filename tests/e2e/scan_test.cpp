// cf --scan over sim: drives: the map a scan writes is what the sim: map and
// its seed imply, pass after pass; the verdict and the summary; a scan
// stopped by a signal and resumed ends as an unbroken one; and every input
// it refuses is one line and exit status 2, with nothing written.
#include "bare_process.h"
#include "e2e_support.h"

#include "drives/simulated_drive.h"
#include "reports/scan_map.h"
#include "support/run_log.h"

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace linux_layer;

// A 1.44 MB disk: track 1206 (C33 H1) bad, a weak run, a sector that
// always needs three tries, one that fails with Write-protect error (0).
const std::string worn = "sim:sectors=2880,geometry=80x2x18,bad=1206-1223,weak=40-49:6@0.5,soft=500:3@1,"
                         "bad=2000:0,seed=11";

// 80 x 1 x 18 is 1440, so the last sector is 1439. The refusal cases below spell out these
// numbers.
const std::string healthy = "sim:sectors=1440,geometry=80x1x18";

// A helper that returns a value cannot use ASSERT, so a map that does not parse marks the test
// failed and the caller goes on with what was parsed.
scan_map map_in(const std::string &path)
{
    parsed_scan_map parsed = parse_scan_map(read_file(path));
    EXPECT_EQ(parsed.trouble.why, "") << read_file(path);
    return parsed.map;
}

// The counts each sector of [first, first + count) gets over `passes`
// passes, from the sim: drive's own draws, one entry a sector.
std::vector<scan_extent> expected_sectors(const std::string &sim, std::uint64_t first, std::uint64_t count,
                                          std::uint64_t passes)
{
    // The drive is built from the same string cf is given, seed included; that is what makes its
    // draws comparable with those of the cf process.
    simulated_drive drive(parse_fault_map(sim).map);
    std::vector<scan_extent> sectors(count);
    for (std::uint64_t p = 0; p < passes; ++p)
        for (std::uint64_t i = 0; i < count; ++i) {
            // Passes count from 0 in the draws but from 1 in the map's `pass` field.
            simulated_drive::scan_draw drawn = drive.drawn_in_scan(first + i, p);
            scan_extent &e = sectors[i];
            // The code of a later failure replaces that of an earlier one, so the passes have to
            // be gone through in ascending order for last_code to be the last.
            if (drawn.verdict == sector_verdict::failed) {
                ++e.failed;
                e.last_code = drawn.code;
            } else {
                // Soft and unknown are parts of read, not counts beside it: of 4 passes with one
                // failed, one soft and two plain, the sector gets failed 1, read 3, soft 1. Read
                // and failed together make up the passes.
                ++e.read;
                e.soft += drawn.verdict == sector_verdict::soft;
                e.unknown += drawn.verdict == sector_verdict::tries_unknown;
            }
        }
    // Only the counts and the last code are filled in; `first` and `count` stay as constructed, so
    // these entries are not extents to be compared by place.
    return sectors;
}

// Undoes the map's grouping, so that entry i is sector map.first + i. This needs the extents in
// order and without gaps. Each copy still carries its extent's own `first` and `count`.
std::vector<scan_extent> sectors_of(const scan_map &map)
{
    std::vector<scan_extent> sectors;
    for (const scan_extent &e : map.extents)
        sectors.insert(sectors.end(), e.count, e);
    return sectors;
}

// `first` serves only to name the sector in the message. An ASSERT in here leaves this function,
// not the test that called it, whose later checks still run.
void expect_same_sectors(const std::vector<scan_extent> &got, const std::vector<scan_extent> &expected,
                         std::uint64_t first)
{
    // The sizes have to agree before the loop, which uses one index for both vectors.
    ASSERT_EQ(got.size(), expected.size());
    // The first sector that differs ends the comparison, so a shifted map gives one message
    // instead of thousands.
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_TRUE(got[i].same_counts(expected[i]))
            << "sector " << first + i << ": read " << got[i].read << " soft " << got[i].soft << " failed "
            << got[i].failed << ", wanted read " << expected[i].read << " soft " << expected[i].soft << " failed "
            << expected[i].failed;
}

TEST(scan, map_holds_what_the_sim_map_and_seed_imply)
{
    scratch_dir dir;
    // The weak sectors need several passes to show their mixed outcomes; the later checks for done
    // 4, pass 5 and 72 failed reads follow from this 4.
    finished_run run = run_cf(dir, "-a '" + worn + "' --scan A --passes 4 --map " + dir.file("map"));
    // Failed sectors and retries: 1 + 8.
    EXPECT_EQ(run.status, 9) << run.err;
    scan_map map = map_in(dir.file("map"));
    EXPECT_EQ(map.first, 0u);
    EXPECT_EQ(map.count, 2880u);
    EXPECT_EQ(map.medium.shape.heads, 2u);
    EXPECT_EQ(map.done, 4u);
    // The map holds the place where the scan would go on: with four passes complete that is the
    // start of the fifth.
    EXPECT_EQ(map.pass, 5u);
    EXPECT_EQ(map.next, 0u);
    expect_same_sectors(sectors_of(map), expected_sectors(worn, 0, 2880, 4), 0);
    // The weak run both failed and read on some passes, as drawn.
    std::vector<scan_extent> sectors = sectors_of(map);
    // With a chance of 0.5 a pass, this holds for the draws of seed 11 over 4 passes; another seed
    // or fewer passes may need another check.
    EXPECT_TRUE(std::any_of(sectors.begin() + 40, sectors.begin() + 50,
                            [](const scan_extent &e) { return e.failed > 0 && e.read > 0; }));
    // 0 is an error code of its own, given by bad=2000:0. It must not be taken for "no failure",
    // which the map's text shows as "-".
    EXPECT_EQ(sectors[2000].last_code, 0);

    // The bad track first, with its place and the --read that loops on it.
    EXPECT_NE(run.err.find("cf: worst tracks:\ncf:   1206+18 (C33 H1 S1): 18 failed every pass, 72 failed reads"),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("loop on the worst track with: cf -a IMAGE --read A:1206+18 --for 1h\n"),
              std::string::npos) << run.err;
    // Each line of the messages has to fit 80 columns. `end` is the newline's place, so end -
    // start is the length without it.
    std::size_t start = 0;
    for (std::size_t end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 80u) << run.err.substr(start, end - start);
}

// The bad run 360-395 is 36 sectors, both tracks of cylinder 10 (360 / 36), and the range 18+2862
// leaves out the first track and ends with the medium.
TEST(scan, log_tells_the_medium_the_failing_sectors_each_pass_and_the_totals)
{
    scratch_dir dir;
    // Every track of cylinder 10 fails, read after read: more outcomes than ten a second leave room for.
    finished_run run = run_cf(dir, "-a sim:sectors=2880,geometry=80x2x18,bad=360-395:6,soft=2000:3@1 --scan A:18+2862 "
                                   "--passes 2 --log " + dir.file("log"));
    EXPECT_EQ(run.status, 9) << run.err;
    std::vector<log_event> log = read_log_events(dir.file("log"));
    std::vector<std::string> kinds = kinds_of(log);
    ASSERT_EQ(kinds.front(), "scan_start");
    ASSERT_EQ(kinds.back(), "scan_stop");
    // `log` has to stay unchanged from here on, since both names refer to its elements.
    const log_event &start = log.front(), &stop = log.back();
    EXPECT_EQ(start["first_sector"], 18);
    EXPECT_EQ(start["sectors"], 2862);
    EXPECT_EQ(start["medium_sectors"], 2880);
    EXPECT_EQ(start["geometry"]["heads"], 2);
    EXPECT_EQ(start["passes"], 2);
    EXPECT_EQ(events_of(log, "scan_pass").size(), 2u);
    // The reads are fast: the first failing read of each pass is named, the next within 0.1 s counted.
    std::vector<log_event> outcomes = events_of(log, "scan_outcome");
    ASSERT_FALSE(outcomes.empty());
    // An outcome line stands for one read of a track, so it names the 18 sectors from 360 and not
    // the whole run of 36.
    EXPECT_EQ(outcomes.front()["first_sector"], 360);
    EXPECT_EQ(outcomes.front()["failed_sectors"].size(), 18u);
    EXPECT_EQ(outcomes.front()["failed_sectors"][0], 360);
    // A line stands for its own outcome plus those left out since the line before. At most (2
    // failing + 1 soft) x 2 passes = 6 can be reached.
    std::uint64_t named_or_counted = 0;
    for (const log_event &o : outcomes)
        named_or_counted += 1 + o["changes_since_last"].get<std::uint64_t>();
    // Two failing tracks and one soft track a pass; the last reads' counts wait for a next line.
    EXPECT_LE(named_or_counted, 6u);
    // Fewer than six lines shows that at least one outcome was held back rather than written.
    EXPECT_LT(outcomes.size(), 6u);
    EXPECT_EQ(stop["by"], "passes");
    // The totals are sectors, not failed reads: 36 sectors that failed on both passes are 36, not
    // 72.
    EXPECT_EQ(stop["failed"], 36);
    EXPECT_EQ(stop["soft"], 1);
    EXPECT_EQ(stop["failing_total"], 36);
    // One run from sector 360, 36 long, failed on 2 passes with code 6. The two tracks touch and
    // have equal counts, so they form a single entry.
    EXPECT_EQ(stop["failing"], log_event::parse("[[360,36,2,6]]"));
}

TEST(scan, exit_status_is_the_verdict_of_the_whole_range)
{
    // Failures give 1 and retries give 8, and the two add up: the last case has both, hence 9. A
    // soft sector with chance 1 needs its three tries on each pass, so no case depends on luck.
    struct {
        std::string sim;
        int status;
    } cases[] = {{"sim:sectors=720", 0},
                 {"sim:sectors=720,bad=5", 1},
                 {"sim:sectors=720,soft=5:3@1", 8},
                 {"sim:sectors=720,soft=5:3@1,bad=700", 9}};
    for (const auto &c : cases) {
        scratch_dir dir;
        finished_run run = run_cf(dir, "-b " + c.sim + " --scan B --passes 2");
        EXPECT_EQ(run.status, c.status) << c.sim << "\n" << run.err;
    }
}

TEST(scan, a_range_past_sector_2_to_the_32_names_its_failing_sector)
{
    scratch_dir dir;
    // 4294967296 is 2 to the 32nd. The bad sector lies 104 past it, so a number cut to 32 bits
    // anywhere on the way would come out as 104.
    finished_run run = run_cf(dir, "-a sim:sectors=5000000000,bad=4294967400:8 --scan A:4294967296+4096 --map " +
                                       dir.file("map"));
    EXPECT_EQ(run.status, 1) << run.err;
    // The row reads: first sector, 1 sector, 0 read, 0 soft, 1 failed, code 8. The newline before
    // it keeps the number from matching inside a longer one.
    EXPECT_NE(read_file(dir.file("map")).find("\n4294967400 1 0 0 1 8 0\n"), std::string::npos)
        << read_file(dir.file("map"));
    // The sim string gives no geometry, so there is no track to name and the summary tells a block
    // of 2048 sectors without a cylinder and head.
    EXPECT_NE(run.err.find("4294967296+2048: 1 failed every pass"), std::string::npos) << run.err;
}

// A scan slow enough to be stopped in its second pass: 160 reads of 6 ms a pass.
const std::string slow = "sim:sectors=2880,geometry=80x2x18,latency=6,weak=100-900:4@0.1,soft=1500-1600:3@0.2,seed=5";

// Waits until the map file holds `text`.
bool map_shows(const std::string &path, const std::string &text)
{
    // The file is read again every 5 ms for up to 30 seconds. Callers pass the newlines around a
    // line too, so that "done: 1" does not match "done: 10".
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
        if (read_file(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(scan, stopped_by_sigterm_in_its_second_pass_and_resumed_ends_as_an_unbroken_scan)
{
    scratch_dir dir;
    // The measure for the rest of the test: the same disk, seed and passes, scanned without a
    // stop.
    finished_run unbroken = run_cf(dir, "-a '" + slow + "' --scan A --passes 3 --map " + dir.file("unbroken"));
    ASSERT_LE(unbroken.status, 9) << unbroken.err;

    bare_process cf(cf_binary,
                    {"-a", slow, "--scan", "A", "--passes", "3", "--map", dir.file("stopped"), "--log",
                     dir.file("stopped_log")},
                    {false, "", dir.file("stopped_err")});
    // The first pass is then in the saved map, and the second takes about 160 x 6 ms, nearly a
    // second, which leaves time for the signal to arrive within it.
    ASSERT_TRUE(map_shows(dir.file("stopped"), "\ndone: 1\n")) << read_file(dir.file("stopped_err"));
    kill(cf.pid(), SIGTERM);
    int status = cf.wait_exit(20s);
    // cf has to end by the signal itself, so that its parent sees SIGTERM, and not by an exit
    // status; the log's stop line and the map are still written before that.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(events_of(read_log_events(dir.file("stopped_log")), "scan_stop").at(0)["by"], "exit");
    scan_map stopped = map_in(dir.file("stopped"));
    EXPECT_EQ(stopped.done, 1u);
    EXPECT_EQ(stopped.pass, 2u);

    // Without --passes the scan keeps to the number in the map, 3.
    finished_run resumed = run_cf(dir, "-a '" + slow + "' --scan A --map " + dir.file("stopped"));
    EXPECT_EQ(resumed.status, unbroken.status) << resumed.err;
    // The files are compared byte for byte, so a map may hold nothing that differs from run to
    // run, such as a time or the number of stops.
    EXPECT_EQ(read_file(dir.file("stopped")), read_file(dir.file("unbroken")));

    // Finished, it reads nothing and keeps its verdict; more passes add to it.
    finished_run again = run_cf(dir, "-a '" + slow + "' --scan A --map " + dir.file("stopped"));
    EXPECT_EQ(again.status, unbroken.status);
    EXPECT_NE(again.err.find("the scan is finished, 3 passes done; nothing is read"), std::string::npos) << again.err;
    EXPECT_EQ(read_file(dir.file("stopped")), read_file(dir.file("unbroken")));
    // One more pass on a finished map has to give what four passes in a row would: the draws go by
    // the pass number, not by what this process has read.
    finished_run more = run_cf(dir, "-a '" + slow + "' --scan A --passes 4 --map " + dir.file("stopped"));
    EXPECT_EQ(map_in(dir.file("stopped")).done, 4u) << more.err;
    expect_same_sectors(sectors_of(map_in(dir.file("stopped"))), expected_sectors(slow, 0, 2880, 4), 0);
}

TEST(scan, a_key_stops_it_with_the_map_saved_and_before_any_read_adds_16)
{
    scratch_dir dir;
    {
        // The shell takes only the line "go" and then becomes cf, so the "x" is already waiting
        // when cf starts and stops the scan before its first read. "$0" is the cf binary and "$@"
        // its arguments.
        pty_session cf("/bin/sh", {"-c", "read line; exec \"$0\" \"$@\"", cf_binary, "--terminal", "vt52", "-a",
                                   healthy, "--scan", "A", "--map", dir.file("early")});
        cf.send("go\nx");
        EXPECT_EQ(exit_status(cf.wait_exit()), 16);
    }
    // The map is written even so: nothing done, pass 1 from its start, and all 1440 sectors in one
    // extent with no counts and no code.
    EXPECT_NE(read_file(dir.file("early")).find("\ndone: 0\npass: 1 0\n0 1440 0 0 0 - 0\n"), std::string::npos)
        << read_file(dir.file("early"));

    // Fifty passes of nearly a second each cannot finish before the key is sent.
    pty_session cf(cf_binary, {"--terminal", "vt52", "-a", slow, "--scan", "A", "--passes", "50", "--map",
                               dir.file("map")});
    ASSERT_TRUE(map_shows(dir.file("map"), "\ndone: 1\n"));
    cf.send("x");
    int status = exit_status(cf.wait_exit());
    // Which verdict comes out depends on how far the scan got. 16 is not among them, because at
    // least one pass has been read.
    EXPECT_TRUE(status == 0 || status == 1 || status == 8 || status == 9) << status;
    scan_map map = map_in(dir.file("map"));
    EXPECT_GE(map.done, 1u);
    EXPECT_LT(map.done, 50u);
}

TEST(scan, a_refusal_on_a_terminal_stays_on_the_screen_the_user_has)
{
    pty_session cf(cf_binary, {"--terminal", "ansi", "-a", "sim:empty", "--scan", "A"});
    EXPECT_EQ(exit_status(cf.wait_exit()), 2);
    // The process can end before its last output has been taken from the terminal, so the text is
    // waited for before it is looked at.
    cf.wait_for_output("not ready");
    EXPECT_NE(cf.output().find("cf: drive A: is not ready: no disk in the drive"), std::string::npos) << cf.output();
    // This sequence switches to the alternate screen. What is written there vanishes when the
    // program leaves it, and the reason with it.
    EXPECT_EQ(cf.output().find("\033[?1049h"), std::string::npos) << "the alternate screen hid it";
}

TEST(scan, status_line_shows_the_scans_own_counts)
{
    scratch_dir dir;
    pty_session cf(cf_binary, {"--terminal", "ansi", "-a", slow, "--scan", "A", "--passes", "50", "--status-line"});
    // Both parts are looked for in the same state of the screen, in row 23, the row above the
    // last.
    EXPECT_TRUE(cf.wait_for([](const screen_model &s) {
        return s.row(23).starts_with("A: pass 1 of 50  sector ") && s.row(23).find(" sectors/s") != std::string::npos;
    })) << cf.output();
    cf.send("x");
    // Any verdict will do, since the key stops the scan at no fixed place; only the status of a
    // refusal is ruled out.
    EXPECT_NE(exit_status(cf.wait_exit()), 2);
}

TEST(scan, a_map_on_a_full_disk_keeps_what_it_held_and_one_line_says_so)
{
    scratch_dir dir;
    std::string small = dir.file("small");
    run_command("mkdir " + small);
    if (std::system(("mount -t tmpfs -o size=64k tmpfs " + small + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (it needs root)";
    // Unmounts on each way out of the test, a failed ASSERT included. Declared after `dir`, it is
    // destroyed first, so the mount is gone before the folder's own cleanup.
    struct unmounted_at_end {
        std::string path;
        ~unmounted_at_end() { run_command("umount " + path); }
    } mounted{small};
    std::string map = small + "/map";
    ASSERT_EQ(run_cf(dir, "-a " + healthy + " --scan A:18+36 --map " + map).status, 0);
    std::string before = read_file(map);
    // Fills what the first map left free. cat ends with an error when the space runs out, and
    // "true" keeps that from being the command's status.
    run_command("cat /dev/zero > " + small + "/filler 2>/dev/null; true");
    // The second pass gives the finished map something new to save, on a disk that has no room for
    // it.
    finished_run run = run_cf(dir, "-a " + healthy + " --scan A:18+36 --passes 2 --map " + map);
    // A map that cannot be saved does not change the verdict on the medium.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(count_of(run.err, "the map could not be saved"), 1u) << run.err;
    EXPECT_NE(run.err.find("cf: --map " + map + ": the map could not be saved (No space left on device); the file "
                           "keeps what it held\n"), std::string::npos) << run.err;
    // The old map has to survive whole, so the new one may not be written by first emptying the
    // file.
    EXPECT_EQ(read_file(map), before);
}

struct refusal_case {
    // Becomes the end of the test's name, so it takes only letters, digits and underscores and has
    // to differ from case to case.
    const char *name;
    std::string args;      // MAP: the map file, made first by a scan of `healthy`
    std::string reason;    // the line on standard error, after "cf: "
};

class scan_refusal : public testing::TestWithParam<refusal_case> {};

TEST_P(scan_refusal, is_one_line_and_status_2_with_nothing_written)
{
    scratch_dir dir;
    // This map is for 1440 sectors, geometry 80x1x18 and range 18+36; the cases named another_...
    // each differ from it in one of these.
    ASSERT_EQ(run_cf(dir, "-a " + healthy + " --scan A:18+36 --map " + dir.file("map")).status, 0);
    run_command("printf 'cf map 7\\n' >" + dir.file("newer") + "; printf 'hello\\n' >" + dir.file("other"));
    std::string before = read_file(dir.file("map"));
    std::string args = GetParam().args;
    // DIR/ stands for the scratch folder, whose path is known only at run time. The search begins
    // anew after each replacement, so it ends only if that path does not itself contain "DIR/".
    for (std::size_t at; (at = args.find("DIR/")) != std::string::npos;)
        args.replace(at, 4, dir.path() + "/");
    finished_run run = run_cf(dir, args);
    EXPECT_EQ(run.status, 2) << run.err;
    std::string reason = GetParam().reason;
    for (std::size_t at; (at = reason.find("DIR/")) != std::string::npos;)
        reason.replace(at, 4, dir.path() + "/");
    // The whole of standard error is compared, so a second message or a note beside the reason
    // fails the case.
    EXPECT_EQ(run.err, "cf: " + reason + "\n");
    EXPECT_EQ(read_file(dir.file("map")), before);
    // The full list of names shows that no new map and no temporary file is left; "out" and "err"
    // are the run's own output.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"err", "map", "newer", "other", "out"}));
}

// Reasons that the command line alone shows, such as an unknown drive or options that exclude each
// other, end with the hint to --help. Those that come from the medium or the map file do not, and
// a new case should follow the same split.
INSTANTIATE_TEST_SUITE_P(
    cases, scan_refusal,
    testing::Values(
        refusal_case{"no_such_drive", "--scan C", "--scan C: there is no drive C: (name one with --drive C=PATH) (try cf --help)"},
        refusal_case{"count_0", "-a " + healthy + " --scan A:0+0",
                     "--scan wants LETTER[:FIRST[+COUNT|-LAST]], a drive letter and sector numbers, COUNT from 1, "
                     "such as A, B:1000+500 or B:1000-1499, not 'A:0+0' (try cf --help)"},
        refusal_case{"first_past_the_end", "-a " + healthy + " --scan A:1440",
                     "--scan A:1440: past the medium's last sector, 1439"},
        refusal_case{"with_read", "--demo --scan A --read A:0", "--scan and --read do not go together: a scan reads "
                     "the whole range, --read loops on a run (try cf --help)"},
        refusal_case{"with_report", "--report DIR/map --scan A",
                     "--scan does not go with --report, which reads logs and takes only --svg and --json (try cf --help)"},
        refusal_case{"map_without_scan", "--demo --map DIR/map", "--map goes with --scan (try cf --help)"},
        refusal_case{"not_ready", "-a sim:empty --scan A", "drive A: is not ready: no disk in the drive"},
        refusal_case{"another_size", "-a sim:sectors=1441,geometry=80x1x18 --scan A:18+36 --map DIR/map",
                     "--map DIR/map: made for a medium of 1440 sectors, not 1441"},
        refusal_case{"another_geometry", "-a sim:sectors=1440 --scan A:18+36 --map DIR/map",
                     "--map DIR/map: made for the geometry 80x1x18, not none"},
        refusal_case{"another_range", "-a " + healthy + " --scan A:18+37 --map DIR/map",
                     "--map DIR/map: made for the range 18+36, not 18+37"},
        refusal_case{"not_a_map", "-a " + healthy + " --scan A --map DIR/other",
                     "--map DIR/other: not a cf map (its first line is not 'cf map 1')"},
        refusal_case{"newer_map", "-a " + healthy + " --scan A --map DIR/newer",
                     "--map DIR/newer: a map of a newer format (cf map 7) than this cf reads"},
        refusal_case{"map_is_a_folder", "-a " + healthy + " --scan A --map DIR/", "--map DIR/: Is a directory"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(scan, a_map_on_the_drive_under_test_is_refused_before_the_drive_is_read)
{
    scratch_dir dir;
    scratch_image image(1440);
    finished_run run = run_cf(dir, "-a " + image.path() + " --scan A --map " + image.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(count_of(run.err, "\n"), 1u) << run.err;
    // Only the start and the final reason are fixed; the words between them are left open.
    // Together with the count of newlines this still makes it a single line.
    EXPECT_EQ(run.err.find("cf: --map " + image.path() + ": "), 0u) << run.err;
    EXPECT_NE(run.err.find("cf never writes to a disk"), std::string::npos) << run.err;
}

TEST(scan, a_range_past_the_end_is_clipped_with_one_note)
{
    scratch_dir dir;
    // 1400+100 would end at 1499, but the last sector is 1439, so 40 sectors remain. Only a range
    // whose first sector is past the end is refused.
    finished_run run = run_cf(dir, "-a " + healthy + " --scan A:1400+100 --map " + dir.file("map"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.find("cf: --scan: the range ends at the medium's last sector, 1439: it covers 40 sectors\n"), 0u)
        << run.err;
    // The map records the range as clipped, 40 sectors, not the 100 asked for.
    EXPECT_NE(read_file(dir.file("map")).find("range: 1400 40\n"), std::string::npos);
}

} // namespace
