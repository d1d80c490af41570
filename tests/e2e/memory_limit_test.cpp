// cf under a limit of address space (ulimit -v): at every limit it runs, or
// ends with exit status 3 and one line of its own, "cf: out of memory" or the
// failed check's; never by an exception that nothing catches.  Below some
// limit the dynamic loader cannot map cf's libraries, and further below it
// cannot even run to say so (the process dies by SIGSEGV, silent): both end
// the process before any of cf's own code, and are left aside.
#include "e2e_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct run_result {
    int status; // the wait status
    std::string err;
};

// cf with `args` and its address space limited to `bytes`; standard input
// and output /dev/null.
run_result run_limited(const std::vector<std::string> &args, rlim_t bytes)
{
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return {-1, std::strerror(errno)};
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(cf_binary.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
        execv(argv[0], argv.data());
        _exit(126);
    }
    close(err[1]);
    run_result result{-1, ""};
    char buffer[4096];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0)
        result.err.append(buffer, static_cast<std::size_t>(n));
    close(err[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

bool loader_failed(const run_result &r)
{
    return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 127 &&
           (r.err.find("error while loading shared libraries") != std::string::npos ||
            r.err.find("cannot allocate TLS") != std::string::npos);
}

bool ran(const run_result &r) { return WIFEXITED(r.status) && WEXITSTATUS(r.status) < 2; }

bool out_of_memory(const run_result &r)
{
    static const std::regex own_line("cf: out of memory\n|Assertion failed: buffer, file cf\\.cpp, line \\d+\n");
    return WIFEXITED(r.status) && WEXITSTATUS(r.status) == 3 && std::regex_match(r.err, own_line);
}

constexpr rlim_t kb = 1024, mb = 1024 * kb;

// The lowest limit in [low, high] at which cf runs to its end, by halving;
// 0 when it does not run even at `high`.
rlim_t lowest_running_limit(const std::vector<std::string> &args, rlim_t low, rlim_t high)
{
    if (!ran(run_limited(args, high)))
        return 0;
    while (high - low > 4 * kb) {
        rlim_t middle = low + (high - low) / 2;
        (ran(run_limited(args, middle)) ? high : low) = middle;
    }
    return high;
}

struct start_case {
    const char *name;
    std::vector<std::string> args;
};

class memory_limit : public testing::TestWithParam<start_case> {};

TEST_P(memory_limit, ends_cf_with_its_own_line_or_not_at_all)
{
#ifdef CF_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime maps far more address space than any limit here";
#endif
    scratch_dir dir;
    std::vector<std::string> args = GetParam().args;
    for (std::string &arg : args)
        if (arg == "LOG")
            arg = dir.file("log");
    rlim_t lowest = lowest_running_limit(args, 2 * mb, 64 * mb);
    ASSERT_GT(lowest, 0u) << "cf does not run even with 64 MB of address space";
    // Every 8 KB in the megabyte below the lowest limit that runs, where
    // cf's own start-up meets the limit, and every megabyte from 2 to 64.
    std::vector<rlim_t> limits;
    for (rlim_t limit = lowest - mb; limit < lowest + 64 * kb; limit += 8 * kb)
        limits.push_back(limit);
    for (rlim_t limit = 2 * mb; limit <= 64 * mb; limit += mb)
        limits.push_back(limit);
    std::sort(limits.begin(), limits.end());
    int own_ends = 0;
    bool loader_ran = false;
    for (rlim_t limit : limits) {
        run_result r = run_limited(args, limit);
        unlink(dir.file("log").c_str());
        loader_ran = loader_ran || loader_failed(r);
        bool before_the_loader = !loader_ran && WIFSIGNALED(r.status) && r.err.empty();
        if (before_the_loader || loader_failed(r) || ran(r))
            continue;
        EXPECT_TRUE(out_of_memory(r)) << "with " << limit / kb << " KB of address space: status " << r.status
                                      << ", standard error:\n" << r.err;
        ++own_ends;
    }
    // The sweep reached the limits where cf's own code runs short.
    EXPECT_GT(own_ends, 0) << "no limit ended cf with its own line; the lowest that runs is " << lowest / kb << " KB";
}

INSTANTIATE_TEST_SUITE_P(cases, memory_limit,
                         testing::Values(start_case{"demo_read",
                                                    {"--demo", "-b", "sim:sectors=2391", "--read", "B:1", "--passes", "3"}},
                                         start_case{"logged_read",
                                                    {"-b", "sim:sectors=2391", "--read", "B:1", "--passes", "3",
                                                     "--per-sector", "--log", "LOG"}}),
                         [](const auto &row) { return std::string(row.param.name); });

// An operator's start on a terminal, under limits around the lowest that
// lets cf show its menu and quit at Q.
TEST(memory_limit_on_a_terminal, ends_cf_with_its_own_line_or_not_at_all)
{
#ifdef CF_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime maps far more address space than any limit here";
#endif
    rlim_t lowest = lowest_running_limit({"--demo", "-b", "sim:sectors=2391", "--read", "B:1", "--passes", "1"}, 2 * mb,
                                         64 * mb);
    ASSERT_GT(lowest, 0u);
    scratch_dir dir;
    int own_ends = 0;
    for (rlim_t limit = lowest - 256 * kb; limit < lowest + 256 * kb; limit += 16 * kb) {
        std::string err = dir.file("err");
        pty_session cf("/bin/sh", {"-c", "ulimit -v " + std::to_string(limit / kb) + "; exec \"$0\" --demo 2>" + err,
                                   cf_binary});
        auto menu = [](const screen_model &s) { return s.row(20) == "Enter Choice..."; };
        auto ended = [&] { return process_state(cf.pid()) == 'Z' || process_state(cf.pid()) == '?'; };
        if (cf.wait_for([&](const screen_model &s) { return menu(s) || ended(); }) && menu(cf.screen()))
            cf.send("Q");
        int status = cf.wait_exit();
        run_result r{status, read_file(err)};
        if (loader_failed(r) || ran(r))
            continue;
        EXPECT_TRUE(out_of_memory(r)) << "with " << limit / kb << " KB of address space: status " << r.status
                                      << ", standard error:\n" << r.err;
        EXPECT_EQ(cf.modes().c_lflag, cf.initial_modes().c_lflag);
        ++own_ends;
    }
    EXPECT_GT(own_ends, 0) << "no limit ended cf with its own line; the lowest that runs is " << lowest / kb << " KB";
}

} // namespace
