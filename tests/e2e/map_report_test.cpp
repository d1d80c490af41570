// cf --report on the map a real cf --scan of a sim: drive wrote: the text
// names the bad track first and each failing sector with its place and
// code, and the picture marks that track; and a map of a 2 TB disk with
// many extents reports, text and picture, in little memory.
#include "e2e_support.h"

#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct measured_run {
    int status;
    std::string out, err;
    long peak_kib = 0; // the most resident memory cf held
};

// cf with `args`, standard input /dev/null, its output and error caught.
measured_run run_cf(const scratch_dir &dir, const std::vector<std::string> &args)
{
    std::vector<char *> argv{const_cast<char *>(cf_binary.c_str())};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    std::string out = dir.file("out"), err = dir.file("err");
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
            e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(127);
        alarm(120); // a hung cf ends rather than the test
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return {-1, "", "fork or wait failed"};
    EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err), usage.ru_maxrss};
}

void expect_little_memory(const measured_run &report)
{
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_GT(report.peak_kib, 0);
#ifndef CF_SANITIZED // a sanitizer's runtime holds far more memory of its own
    EXPECT_LT(report.peak_kib, 32 * 1024) << "resident memory at its most, KiB";
#endif
}

// A 1.44 MB disk: track 1206 (C33 H1) bad, a weak run, a sector that always
// needs three tries, one that fails with Write-protect error (0).
const std::string worn = "sim:sectors=2880,geometry=80x2x18,bad=1206-1223,weak=40-49:6@0.5,soft=500:3@1,"
                         "bad=2000:0,seed=11";

TEST(map_report_of_a_scan, names_the_bad_track_first_and_marks_it_in_the_picture)
{
    scratch_dir dir;
    std::string map = dir.file("disk.map"), svg = dir.file("disk.svg");
    measured_run scan = run_cf(dir, {"-a", worn, "--scan", "A", "--passes", "3", "--map", map});
    ASSERT_EQ(scan.status, 1 + 8) << scan.err;
    EXPECT_NE(read_file(map).find("\nrange: 0 2880\ndrive: " + worn + "\nmedium: 2880\n"), std::string::npos);
    measured_run report = run_cf(dir, {"--report", map, "--svg", svg});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.err, "");
    for (std::string line :
         {"  3 passes done of 3\n",
          "  1206-1223 (C33 H1 S1-C33 H1 S18): failed 3 of 3 passes, last Data error (code 4)\n",
          "  2000 (C55 H1 S3): failed 3 of 3 passes, last Write-protect error (code 0)\n",
          "  500 (C13 H1 S15): soft on 3 of 3 passes\n",
          "Worst tracks:\n  C33 H1, sectors 1206-1223: 18 failed (18 on every pass), 0 soft; 54 failed reads, 0 soft reads\n"})
        EXPECT_NE(report.out.find(line), std::string::npos) << line << "in:\n" << report.out;
    // The sectors by verdict add up to the scan's own summary.
    std::smatch said;
    ASSERT_TRUE(std::regex_search(scan.err, said, std::regex(R"(cf: ([0-9]+) read, ([0-9]+) soft, ([0-9]+) failed)")))
        << scan.err;
    auto verdict = [&](const std::string &name) {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(report.out, m, std::regex("\n  " + name + " +([0-9]+) ")));
        return m.empty() ? -1 : std::stol(m[1]);
    };
    EXPECT_EQ(verdict("read at the first try") + verdict("read, tries unknown"), std::stol(said[1]));
    EXPECT_EQ(verdict("soft \\(read after retries\\)"), std::stol(said[2]));
    EXPECT_EQ(verdict("failed on some passes") + verdict("failed on every pass"), std::stol(said[3]));
    EXPECT_EQ(verdict("not read"), 0);
    std::string picture = read_file(svg);
    EXPECT_NE(picture.find("<g id=\"c33h1\" class=\"track\"><title>C33 H1, sectors 1206-1223: 18 failed on every pass;"),
              std::string::npos);
    EXPECT_NE(picture.find("<g id=\"ring-c33h1\" class=\"ring\">"), std::string::npos);
}

// The map names the drive scanned, by the path of the latest run, and the
// picture keeps off it.
TEST(map_report_of_a_scan, names_the_drive_scanned_and_keeps_the_picture_off_it)
{
    scratch_dir dir;
    std::string image = dir.file("old disk.img"), map = dir.file("disk.map");
    const std::string bytes(720 * 512, '\xf6');
    std::ofstream(image, std::ios::binary) << bytes;
    measured_run scan = run_cf(dir, {"-a", image, "--scan", "A", "--map", map});
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(read_file(map).find("\nrange: 0 720\ndrive: " + dir.path() + "/old%20disk.img\nmedium: 720\n"),
              std::string::npos) << read_file(map);
    // Resumed through another path to the same image: taken, and the map names that one.
    std::string other = dir.path() + "/./old disk.img";
    scan = run_cf(dir, {"-a", other, "--scan", "A", "--passes", "2", "--map", map});
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_NE(read_file(map).find("\ndrive: " + dir.path() + "/./old%20disk.img\n"), std::string::npos);

    measured_run report = run_cf(dir, {"--report", map, "--svg", image});
    EXPECT_EQ(report.status, 2);
    EXPECT_EQ(report.err, "cf: --svg " + image + ": the image of the drive scanned; cf never writes to a disk\n");
    EXPECT_EQ(report.out, "");
    EXPECT_EQ(read_file(image), bytes);
}

TEST(map_report_of_a_scan, reports_a_2_tb_map_of_many_extents_in_little_memory)
{
    // 10,000 failing sectors scattered over a 2 TB disk: 20,001 extents.
    scratch_dir dir;
    std::string map = dir.file("big.map"), svg = dir.file("big.svg");
    const std::uint64_t sectors = 3906250000, step = sectors / 10000;
    {
        std::ofstream file(map);
        file << "cf map 1\nrange: 0 " << sectors << "\ndrive: /dev/sdb\nmedium: " << sectors
             << "\ngeometry: none\nserial: none\nsector0: none\npasses: 2\ndone: 2\npass: 3 0\n";
        std::uint64_t at = 0;
        for (std::uint64_t i = 0; i < 10000; ++i) {
            std::uint64_t bad = i * step + step / 2;
            file << at << " " << bad - at << " 2 0 0 - 0\n" << bad << " 1 " << (i % 2) << " 0 " << 2 - i % 2 << " 4 0\n";
            at = bad + 1;
        }
        file << at << " " << sectors - at << " 2 0 0 - 0\n";
    }
    measured_run report = run_cf(dir, {"--report", map, "--svg", svg});
    expect_little_memory(report);
    EXPECT_NE(report.out.find("  failed on every pass                5000"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("  failed on some passes               5000"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("worst first: 10000 sectors in 10000 runs, the worst 40 shown"), std::string::npos);
    EXPECT_NE(read_file(svg).find("id=\"cell2047\""), std::string::npos);
}

TEST(map_report_of_a_scan, reports_a_2_tb_disk_that_failed_whole_in_little_memory)
{
    scratch_dir dir;
    measured_run report = run_cf(dir, {"--report", std::string(CF_MAP_FIXTURES) + "/dead_disk.map", "--svg", dir.file("dead.svg")});
    expect_little_memory(report);
    EXPECT_NE(report.out.find("  failed on every pass          3906250000  100.0%\n"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("Worst regions of 2048 sectors:\n"
                              "  sectors 0-2047: 2048 failed (2048 on every pass), 0 soft; 4096 failed reads, 0 soft reads\n"
                              "  sectors 2048-4095: 2048 failed"),
              std::string::npos)
        << report.out;
}

} // namespace
