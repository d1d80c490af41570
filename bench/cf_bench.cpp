// How fast cf's continuous read runs, against the least a pass can cost and
// against fio, on a loop device over an image on tmpfs, in interleaved
// rounds; how many system calls a pass makes; how much memory the run
// takes; and how fast it runs behind a slow terminal (960 bytes a second, a
// 9600-baud line) against a fast one.  Prints two tables.
//
//   cf_bench [SECONDS_PER_RUN] [--screen]
// Needs root (a loop device), fio and strace; with --screen only the second
// table, which needs none of them.
#include "support/host.h"
#include "support/pty_session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cctype>
#include <map>
#include <poll.h>
#include <regex>
#include <vector>
#include <sstream>
#include <string>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr int rounds = 3;



// Reads the device counts while `session` runs for `seconds`, draining its terminal.
double rate_while(pty_session &session, const std::string &device, double seconds)
{
    session.pump(300ms); // settle
    long before = reads_completed(device);
    auto start = std::chrono::steady_clock::now();
    session.pump(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    long after = reads_completed(device);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(after - before) / elapsed;
}

void wait_prompt(pty_session &cf, const std::string &row)
{
    cf.wait_for([&](const screen_model &s) { return s.row(20) == row; });
}

void set_count(pty_session &cf, int sectors)
{
    wait_prompt(cf, "Enter Choice...");
    cf.send("N");
    wait_prompt(cf, "Enter Number Of Sectors To Read....");
    cf.send(std::to_string(sectors) + "\r");
    wait_prompt(cf, "Enter Choice...");
}

struct cf_run {
    double rate;
    long peak_kb;
};

// cf reading `sectors` of `device` for `seconds`, with `screen` for its
// terminal options (VT52 or ANSI mode) and a log where `log` is given.
cf_run measure_cf(const std::string &device, int sectors, double seconds, const std::vector<std::string> &screen,
                  const std::string &log = "")
{
    std::vector<std::string> args = screen;
    args.insert(args.end(), {"-b", device});
    if (!log.empty())
        args.insert(args.end(), {"--log", log});
    pty_session cf(CF_BINARY, args);
    set_count(cf, sectors);
    cf.send("R");
    cf_run result{rate_while(cf, device, seconds), 0};
    std::ifstream status("/proc/" + std::to_string(cf.pid()) + "/status");
    std::string key;
    while (status >> key)
        if (key == "VmHWM:")
            status >> result.peak_kb;
    cf.send("x");
    wait_prompt(cf, "Enter Choice...");
    cf.send("Q");
    cf.wait_exit();
    return result;
}

double measure_bare(const std::string &device, int sectors, double seconds)
{
    pty_session bare(BARE_LOOP, {device, std::to_string(sectors), "0"});
    double rate = rate_while(bare, device, seconds);
    kill(bare.pid(), SIGTERM); // it checks no keyboard
    bare.wait_exit();
    return rate;
}

double measure_fio(const std::string &device, int sectors, double seconds)
{
    long before = reads_completed(device);
    auto start = std::chrono::steady_clock::now();
    std::string size = std::to_string(sectors * 512);
    run_command("fio --name=cf --filename=" + device + " --readonly --rw=read --direct=1 --ioengine=psync --size=" + size +
        " --bs=" + size + " --time_based --runtime=" + std::to_string(static_cast<int>(seconds)) +
        " --output=/dev/null");
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(reads_completed(device) - before) / elapsed;
}

// System calls of a continuous read, counted by strace -c over the whole run.
std::map<std::string, long> syscalls_of_run(const std::string &device, const std::vector<std::string> &screen,
                                            long &passes)
{
    std::string log = "/tmp/cf_bench_strace." + std::to_string(getpid());
    std::vector<std::string> args = {"-c", "-o", log, CF_BINARY}; // the main thread alone: the keyboard's only waits
    args.insert(args.end(), screen.begin(), screen.end());
    args.insert(args.end(), {"-b", device});
    pty_session cf("/usr/bin/strace", args);
    wait_prompt(cf, "Enter Choice...");
    long before = reads_completed(device);
    cf.send("R");
    cf.pump(3s);
    cf.send("x");
    wait_prompt(cf, "Enter Choice...");
    passes = reads_completed(device) - before;
    cf.send("Q");
    cf.wait_exit();
    std::map<std::string, long> calls;
    std::istringstream table(read_file(log));
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string word;
        while (fields >> word)
            f.push_back(word);
        // % time, seconds, usecs/call, calls, [errors], syscall
        if (f.size() >= 5 && std::isdigit(static_cast<unsigned char>(f[0][0])) && f.back() != "total")
            calls[f.back()] = std::stol(f[3]);
    }
    unlink(log.c_str());
    return calls;
}

// Reads the terminal of `session` for `seconds` as a 9600-baud line takes
// bytes: 16 every sixtieth of a second.
void read_slowly(pty_session &session, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    auto next = std::chrono::steady_clock::now();
    char bytes[16];
    while (std::chrono::steady_clock::now() < end) {
        next += std::chrono::microseconds(1000000 / 60);
        std::this_thread::sleep_until(next);
        pollfd p{session.master(), POLLIN, 0};
        if (poll(&p, 1, 0) == 1 && read(session.master(), bytes, sizeof bytes) < 0)
            return;
    }
}

// The passes a second of a read of `drive` with the screen as `args` ask,
// behind a terminal that reads fast or slowly: the passes of cf's summary
// over the time from R to the key that stops it.  (Not the summary's own
// rate: a pass waiting to write its outcome stops the clock of the passes.)
double rate_behind(const std::vector<std::string> &args, const std::string &drive, bool slow, double seconds)
{
    std::string err = "/tmp/cf_bench_err." + std::to_string(getpid());
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" 2>" + err, CF_BINARY, "-b", drive};
    shell.insert(shell.end(), args.begin(), args.end());
    pty_session cf("/bin/sh", shell);
    wait_prompt(cf, "Enter Choice...");
    cf.send("R");
    auto start = std::chrono::steady_clock::now();
    if (slow)
        read_slowly(cf, seconds);
    else
        cf.pump(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    cf.send("x"); // the read ends at its next key check; then the terminal is read fast again
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cf.wait_for_output("Enter Choice", cf.output().size(), 120s);
    cf.send("Q");
    cf.wait_exit(120s);
    std::smatch m;
    std::string summary = read_file(err);
    unlink(err.c_str());
    if (!std::regex_search(summary, m, std::regex("([\\d,]+) pass(es)? in ")))
        return 0;
    std::string digits = m[1];
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    return static_cast<double>(std::stol(digits)) / elapsed;
}

struct ratio_figures {
    double min, median;
};

double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Round by round: each round's ratio, so that a loaded moment weighs on both sides alike.
ratio_figures ratios(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return {r.empty() ? 0 : *std::min_element(r.begin(), r.end()), median_of(r)};
}

// The simulated drives behind a slow terminal: one whose outcome changes on
// about every other pass, so the screen has a change to send after nearly
// every one; and one as fast as cf's loop, whose outcome never changes.
const char *const screen_drives[] = {"sim:sectors=2391,weak=0:4@0.5,seed=1,latency=1", "sim:sectors=2391"};

void screen_table(double seconds, const std::string &drive)
{
    struct screen_case {
        const char *name;
        std::vector<std::string> args;
        std::vector<double> fast, slow;
    };
    screen_case cases[] = {{"ANSI", {}, {}, {}},
                           {"ANSI, --status-line", {"--status-line"}, {}, {}},
                           {"ANSI, --status-line --title", {"--status-line", "--title"}, {}, {}},
                           {"VT52 (every byte, as the original)", {"--terminal", "vt52"}, {}, {}}};
    for (int round = 0; round < rounds; ++round)
        for (screen_case &c : cases) {
            c.fast.push_back(rate_behind(c.args, drive, false, seconds));
            c.slow.push_back(rate_behind(c.args, drive, true, seconds));
        }
    std::printf("\nBehind a slow terminal: a read of %s, the terminal read at 960 bytes a second or as fast as it "
                "can; %d interleaved rounds\n\n",
                drive.c_str(), rounds);
    std::printf("| screen | fast terminal passes/s | 960 B/s terminal passes/s | slow / fast, min / median |\n");
    std::printf("|---|---:|---:|---:|\n");
    for (const screen_case &c : cases) {
        ratio_figures r = ratios(c.slow, c.fast);
        std::printf("| %s | %.1f | %.1f | %.3f / %.3f |\n", c.name, median_of(c.fast), median_of(c.slow), r.min,
                    r.median);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    if (argc > 2 && std::string(argv[2]) == "--screen") { // the second table alone: no root, no loop device
        for (const char *drive : screen_drives)
            screen_table(seconds, drive);
        return 0;
    }
    // On tmpfs, as a fast medium: the passes cost what cf adds to the read, not the disk.
    std::string image = "/dev/shm/cf_bench." + std::to_string(getpid()) + ".img";
    run_command("dd if=/dev/zero of=" + image + " bs=512 count=2400 status=none");
    std::string device = run_command("losetup --find --show --read-only --direct-io=on " + image + " 2>/dev/null");
    if (device.rfind("/dev/loop", 0) != 0) {
        std::fprintf(stderr, "cf_bench: no loop device (run as root)\n");
        unlink(image.c_str());
        return 2;
    }

    utsname machine{};
    uname(&machine);
    std::string cpu = run_command("grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'");
    std::printf("cf benchmark, %s, %s %s, %s, %ld cores; loop device over an image on %s; %d interleaved rounds of "
                "%.0f s, median passes/s and the min / median of the rounds' ratios\n\n",
                run_command("date -u +%Y-%m-%d").c_str(), machine.sysname, machine.release, cpu.c_str(),
                sysconf(_SC_NPROCESSORS_ONLN), run_command("df --output=fstype /dev/shm | tail -1").c_str(), rounds,
                seconds);
    std::string log = "/dev/shm/cf_bench_log." + std::to_string(getpid());
    const std::vector<std::string> vt52 = {"--terminal", "vt52"}, ansi = {};
    const int sizes[] = {1, 20, 100};
    struct size_rates {
        std::vector<double> ansi, vt52, logged, bare, fio;
    } rates[std::size(sizes)];
    long peak_kb = 0;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
            cf_run a = measure_cf(device, sizes[i], seconds, ansi);
            cf_run v = measure_cf(device, sizes[i], seconds, vt52);
            cf_run logged = measure_cf(device, sizes[i], seconds, vt52, log);
            unlink(log.c_str());
            rates[i].ansi.push_back(a.rate);
            rates[i].vt52.push_back(v.rate);
            rates[i].logged.push_back(logged.rate);
            rates[i].bare.push_back(measure_bare(device, sizes[i], seconds));
            rates[i].fio.push_back(measure_fio(device, sizes[i], seconds));
            peak_kb = std::max({peak_kb, a.peak_kb, v.peak_kb, logged.peak_kb});
        }
    }
    std::printf("| sectors a pass | cf ANSI | cf VT52 | cf VT52 --log | bare loop | fio --direct=1 | cf ANSI / fio "
                "| cf VT52 / bare loop | cf VT52 --log / bare loop |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        const size_rates &r = rates[i];
        ratio_figures to_fio = ratios(r.ansi, r.fio), to_bare = ratios(r.vt52, r.bare),
                      logged = ratios(r.logged, r.bare);
        std::printf("| %d | %.0f | %.0f | %.0f | %.0f | %.0f | %.3f / %.3f | %.3f / %.3f | %.3f / %.3f |\n", sizes[i],
                    median_of(r.ansi), median_of(r.vt52), median_of(r.logged), median_of(r.bare), median_of(r.fio),
                    to_fio.min, to_fio.median, to_bare.min, to_bare.median, logged.min, logged.median);
    }
    std::fflush(stdout);

    for (bool in_ansi : {true, false}) {
        long passes = 0;
        std::map<std::string, long> calls = syscalls_of_run(device, in_ansi ? ansi : vt52, passes);
        auto per_pass = [&](long n) { return passes ? static_cast<double>(n) / static_cast<double>(passes) : 0.0; };
        std::printf("\nSystem calls per pass in %s mode over a run of %ld passes (strace -c; the rest is start-up):",
                    in_ansi ? "ANSI" : "VT52", passes);
        for (const char *name : {"poll", "pread64", "write"})
            std::printf(" %s %.3f,", name, per_pass(calls[name]));
        // The pass's clock is read through the vDSO: it must not show as a system call.
        std::printf(" clock_gettime %.3f,", per_pass(calls["clock_gettime"]));
        long all = 0;
        for (auto &[name, n] : calls)
            all += n;
        std::printf(" all calls %.3f\n", per_pass(all));
    }
    std::printf("Peak resident memory of a run: %ld kB\n", peak_kb);

    run_command("losetup -d " + device);
    unlink(image.c_str());

    for (const char *drive : screen_drives)
        screen_table(seconds, drive);
    return 0;
}
