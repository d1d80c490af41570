// The exit actions: every one registered runs on the way out, in the order
// the phases promise, and a registration with no room left stops the
// program loudly instead of being dropped.  And the resume after Ctrl-Z
// leaves the program as it found it.  The actions are process-wide and
// run once, so each case runs in a child of its own.
#include "exits/exit_paths.h"
#include "terminal/screen_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

using namespace linux_layer;

std::string ran; // the actions that have run, in order

// The actions are process-wide: a case's child starts the test program
// afresh, not as a fork of a process whose other cases registered some.
void in_a_fresh_process() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

// Action `id` of a phase: records "<phase letter><id> ".
template <char phase, int id>
void record()
{
    ran += phase;
    ran += std::to_string(id);
    ran += ' ';
}

// A full phase of actions, registered in the order 0, 1, 2 ...
template <char letter, int... ids>
void fill(exit_phase phase, std::integer_sequence<int, ids...>)
{
    (on_every_exit(record<letter, ids>, phase), ...);
}

using full_phase = std::make_integer_sequence<int, exit_action_room>;

// The phase by its letter, and what a full one runs: the last registered first.
std::string unwound(char letter)
{
    std::string order;
    for (int id = exit_action_room - 1; id >= 0; --id)
        order += letter + std::to_string(id) + ' ';
    return order;
}

TEST(exit_actions, every_one_runs_once_phase_by_phase_the_last_registered_first)
{
    in_a_fresh_process();
    EXPECT_EXIT(
        {
            // Registered out of the phases' order, as the program does.
            fill<'r'>(exit_phase::report, full_phase{});
            fill<'t'>(exit_phase::terminal, full_phase{});
            fill<'d'>(exit_phase::driver, full_phase{});
            run_exit_actions();
            run_exit_actions(); // a second way out finds nothing left to do
            std::fprintf(stderr, "ran: %s|\n", ran.c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "ran: " + unwound('d') + unwound('t') + unwound('r') + "\\|");
}

struct phase_case {
    const char *name;
    exit_phase phase;
};

class full_exit_phase : public testing::TestWithParam<phase_case> {};

TEST_P(full_exit_phase, one_action_more_ends_the_program_naming_the_phase)
{
    in_a_fresh_process();
    const phase_case &c = GetParam();
    EXPECT_DEATH(
        {
            fill<'x'>(c.phase, full_phase{});
            on_every_exit(record<'x', exit_action_room>, c.phase);
        },
        std::string("^cf: no room for another exit action in the ") + c.name + " phase\n");
}

INSTANTIATE_TEST_SUITE_P(cases, full_exit_phase,
                         testing::Values(phase_case{"driver", exit_phase::driver},
                                         phase_case{"terminal", exit_phase::terminal},
                                         phase_case{"report", exit_phase::report}),
                         [](const auto &row) { return std::string(row.param.name); });

void nothing_to_give_back() {}

// The pairs of stop and resume: the first registered nearest the stop.
TEST(stop_and_resume, stops_the_last_registered_first_resumes_the_first)
{
    in_a_fresh_process();
    EXPECT_EXIT(
        {
            on_stop_and_resume(record<'s', 0>, record<'c', 0>);
            on_stop_and_resume(record<'s', 1>, record<'c', 1>);
            // A process group of its own with no parent in its session: the
            // kernel discards the stop the handler raises, so nothing stops here.
            setsid();
            raise(SIGTSTP);
            raise(SIGCONT);
            std::fprintf(stderr, "ran: %s|\n", ran.c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "ran: s1 s0 c0 c1 \\|");
}

void resume_that_fails_a_call() { errno = EBADF; }

// The resume runs in the SIGCONT handler, between any two steps of the
// program: a call's errno must still be there when the program reads it.
TEST(stop_and_resume, resume_leaves_errno_as_the_program_had_it)
{
    in_a_fresh_process();
    EXPECT_EXIT(
        {
            on_stop_and_resume(nothing_to_give_back, resume_that_fails_a_call);
            errno = ENOTTY;
            raise(SIGCONT);
            std::exit(errno == ENOTTY ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The actions of the way out that Q takes, one a phase: the first gets in
// the way, the last says what ran before it.
void says_what_ran() { std::fprintf(stderr, "ran: %s|\n", ran.c_str()); }

void terminal_action() { ran += "terminal "; }

void in_between_comes(int sig)
{
    ran += "driver ";
    raise(sig);
}

void sigterm_comes() { in_between_comes(SIGTERM); }
void crash_comes() { in_between_comes(SIGSEGV); }

void three_phases(exit_action driver)
{
    on_every_exit(says_what_ran, exit_phase::report);
    on_every_exit(terminal_action, exit_phase::terminal);
    on_every_exit(driver, exit_phase::driver);
}

struct interruption_case {
    const char *name;
    exit_action driver;
    int ends_by;
};

class orderly_way_out : public testing::TestWithParam<interruption_case> {};

// An ending signal that comes while the program restores waits until every
// action has run; a crash in an action leaves the others to run.  Either
// then ends the program by its signal.
TEST_P(orderly_way_out, a_signal_in_an_action_lets_every_other_action_run_once)
{
    in_a_fresh_process();
    const interruption_case &c = GetParam();
    EXPECT_EXIT(
        {
            three_phases(c.driver);
            run_exit_actions();
            std::exit(0);
        },
        testing::KilledBySignal(c.ends_by), "^ran: driver terminal \\|\n$");
}

INSTANTIATE_TEST_SUITE_P(cases, orderly_way_out,
                         testing::Values(interruption_case{"ending_signal", sigterm_comes, SIGTERM},
                                         interruption_case{"crash", crash_comes, SIGSEGV}),
                         [](const auto &row) { return std::string(row.param.name); });

int full_pipe = -1;

// Asleep in write(2).
bool writing(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.rfind("1 ", 0) == 0;
}

void write_to_nobody()
{
    ran += "waited ";
    char byte = 'x';
    write_all(full_pipe, &byte, 1);
}

// A restore that writes to a reader who never reads (a stalled terminal)
// must not hold the way out for good once an ending signal has come.
TEST(orderly_way_out, an_ending_signal_cuts_a_write_that_waits_for_a_reader_short)
{
    in_a_fresh_process();
    EXPECT_EXIT(
        {
            int ends[2];
            if (pipe(ends) != 0)
                std::exit(2);
            fcntl(ends[1], F_SETFL, O_NONBLOCK);
            char fill[4096] = {};
            while (write(ends[1], fill, sizeof fill) > 0) {
            }
            fcntl(ends[1], F_SETFL, 0);
            full_pipe = ends[1];
            pid_t self = getpid();
            if (fork() == 0) {
                while (!writing(self))
                    usleep(1000);
                kill(self, SIGTERM);
                _exit(0);
            }
            on_every_exit(says_what_ran, exit_phase::report);
            on_every_exit(write_to_nobody, exit_phase::terminal);
            run_exit_actions();
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "^ran: waited \\|\n$");
}

} // namespace
