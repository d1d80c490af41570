#include "exits/exit_paths.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace linux_layer {

namespace {

constexpr int phases = 3;
constexpr const char *phase_names[phases] = {"driver phase", "terminal phase", "report phase"};

struct phase_actions {
    exit_action actions[exit_action_room];
    int count = 0;
};

phase_actions registered[phases];
volatile sig_atomic_t actions_ran = 0; // the actions have run: they run once
volatile sig_atomic_t from_signal = 0;
exit_action stop_actions[stop_action_room];
exit_action resume_actions[stop_action_room];
int stop_pairs = 0;
bool installed = false;

// The signals that end the program by default, and those that mean it has crashed.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void catch_signal(int sig, void (*handler)(int), int flags)
{
    struct sigaction action{};
    action.sa_handler = handler;
    // No second ending signal may cut a restore short: all of them wait until it is done.
    sigfillset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

void on_ending_signal(int sig)
{
    from_signal = 1;
    run_exit_actions();
    // End by the signal, as the default action would.
    signal(sig, SIG_DFL);
    raise(sig);
}

// SA_RESETHAND has put the default back, so the signal raised here is
// delivered as the handler returns and the program dies by it, with its core.
void on_crash(int sig)
{
    from_signal = 1;
    run_exit_actions();
    raise(sig);
}

// The two handlers that return keep errno as the interrupted code had it.
void on_stop(int)
{
    int interrupted_errno = errno;
    from_signal = 1;
    for (int i = stop_pairs - 1; i >= 0; --i)
        stop_actions[i]();
    from_signal = 0;
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    errno = interrupted_errno;
}

void on_continue(int)
{
    int interrupted_errno = errno;
    for (int i = 0; i < stop_pairs; ++i)
        resume_actions[i]();
    catch_signal(SIGTSTP, on_stop, SA_RESTART);
    errno = interrupted_errno;
}

// An action that found no room would leave something unrestored on the way
// out: the program stops at once instead, saying which phase is full.
[[noreturn]] void no_room_in(const char *place)
{
    std::fprintf(stderr, "cf: no room for another exit action in the %s\n", place);
    std::abort();
}

void install()
{
    if (installed)
        return;
    installed = true;
    std::atexit(run_exit_actions);
    // SIGPIPE too: a reader of standard output that goes away must not leave the keyboard raw.
    for (int sig : ending_signals)
        catch_signal(sig, on_ending_signal, SA_RESTART);
    for (int sig : crash_signals)
        catch_signal(sig, on_crash, SA_RESETHAND);
    catch_signal(SIGTSTP, on_stop, SA_RESTART);
    catch_signal(SIGCONT, on_continue, SA_RESTART);
}

} // namespace

void on_every_exit(exit_action action, exit_phase phase)
{
    install();
    phase_actions &list = registered[static_cast<int>(phase)];
    if (list.count == exit_action_room)
        no_room_in(phase_names[static_cast<int>(phase)]);
    list.actions[list.count++] = action;
}

void on_stop_and_resume(exit_action stop, exit_action resume)
{
    install();
    if (stop_pairs == stop_action_room)
        no_room_in("stop and resume");
    stop_actions[stop_pairs] = stop;
    resume_actions[stop_pairs++] = resume;
}

void run_exit_actions()
{
    if (actions_ran)
        return;
    actions_ran = 1;
    for (phase_actions &list : registered)
        for (int i = list.count - 1; i >= 0; --i)
            list.actions[i]();
}

bool exiting_from_signal() { return from_signal != 0; }

} // namespace linux_layer
