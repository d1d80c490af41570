#include "exits/exit_paths.h"

#include "platform/shared/dos_codes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <unistd.h>

namespace linux_layer {

namespace {

constexpr int phases = 3;
constexpr const char *phase_names[phases] = {"driver phase", "terminal phase", "report phase"};

struct phase_actions {
    exit_action actions[exit_action_room];
    // Taken by a way out: whoever takes an action runs it, and nobody again.
    volatile sig_atomic_t taken[exit_action_room] = {};
    int count = 0;
};

phase_actions registered[phases];
volatile sig_atomic_t orderly_restore = 0; // the program itself runs the actions now
volatile sig_atomic_t held_signal = 0;     // an ending signal that came meanwhile: it ends cf afterwards
volatile sig_atomic_t leaving = 0;         // the way out has begun: no stop gives the terminal back again
volatile sig_atomic_t from_signal = 0;
exit_action stop_actions[stop_action_room];
exit_action resume_actions[stop_action_room];
int stop_pairs = 0;
volatile sig_atomic_t given_back = 0;      // the stop actions ran, the resume actions not yet
bool leads_session = false;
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

sigset_t ending_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending_signals)
        sigaddset(&set, sig);
    return set;
}

// `orderly`: the program runs them itself, not a handler.  The driver's
// calls may wait for the controller and fail with EINTR when a handler runs
// meanwhile, so while they run the ending signals are blocked outright.
void run_actions_not_taken(bool orderly)
{
    leaving = 1;
    for (int phase = 0; phase < phases; ++phase) {
        phase_actions &list = registered[phase];
        bool block = orderly && phase == static_cast<int>(exit_phase::driver) && list.count > 0;
        sigset_t ending = ending_set(), before;
        if (block)
            sigprocmask(SIG_BLOCK, &ending, &before);
        for (int i = list.count - 1; i >= 0; --i) {
            if (list.taken[i])
                continue;
            list.taken[i] = 1;
            list.actions[i]();
        }
        if (block)
            sigprocmask(SIG_SETMASK, &before, nullptr);
    }
}

// Ends the program by `sig`, as its default action would; in a handler too,
// where the signal was blocked until now.
[[noreturn]] void end_by(int sig)
{
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(dos::exit_status::signal_base + sig); // not reached
}

// An ending signal that comes while the program runs the actions itself (Q,
// the failed check) waits until they are done, as if blocked.  The handler
// returns without SA_RESTART, so a write that waits for a reader is cut
// short, and from here on the terminal gets only what it takes at once.
void on_ending_signal(int sig)
{
    from_signal = 1;
    if (orderly_restore) {
        if (!held_signal)
            held_signal = sig;
        return;
    }
    run_actions_not_taken(false);
    end_by(sig);
}

// SA_RESETHAND has put the default back, so the signal raised here is
// delivered as the handler returns and the program dies by it, with its core.
// An action that crashed has been taken: the others still run.
void on_crash(int sig)
{
    from_signal = 1;
    run_actions_not_taken(false);
    raise(sig);
}

void on_stop(int);

// The resume actions, once for each time the stop actions ran: a SIGCONT
// after a stop that the kernel dropped finds nothing to take back.
void take_back()
{
    given_back = 0;
    for (int i = 0; i < stop_pairs; ++i)
        resume_actions[i]();
}

// Stops the process by the default SIGTSTP from inside its handler.  When it
// returns, cf runs again: continued, or the kernel dropped the stop because
// the process group is orphaned (nobody in the session could continue it).
void stop_here()
{
    signal(SIGTSTP, SIG_DFL);
    sigset_t stop_and_continue;
    sigemptyset(&stop_and_continue);
    sigaddset(&stop_and_continue, SIGTSTP);
    sigaddset(&stop_and_continue, SIGCONT);
    sigprocmask(SIG_UNBLOCK, &stop_and_continue, nullptr);
    raise(SIGTSTP); // the stop, and after it the SIGCONT handler, happen before raise returns
    sigprocmask(SIG_BLOCK, &stop_and_continue, nullptr);
    catch_signal(SIGTSTP, on_stop, SA_RESTART);
}

// The two handlers that return keep errno as the interrupted code had it.
// In a session cf leads, no stop can come (its group is orphaned): Ctrl-Z
// is ignored, and the screen and key mode stay.
void on_stop(int)
{
    int interrupted_errno = errno;
    if (!leaving && !leads_session) {
        from_signal = 1;
        for (int i = stop_pairs - 1; i >= 0; --i)
            stop_actions[i]();
        from_signal = 0;
        given_back = 1;
        stop_here();
        if (given_back && !leaving)
            take_back(); // no stop came: the terminal is taken back at once
    }
    errno = interrupted_errno;
}

void on_continue(int)
{
    int interrupted_errno = errno;
    if (given_back && !leaving)
        take_back();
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
    // A session leader cannot leave its session, nor can another process
    // join it as the leader: this holds for the whole run.
    leads_session = getsid(0) == getpid();
    std::atexit(run_exit_actions);
    // SIGPIPE too: a reader of standard output that goes away must not leave the keyboard raw.
    for (int sig : ending_signals)
        catch_signal(sig, on_ending_signal, 0);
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
    orderly_restore = 1;
    run_actions_not_taken(true);
    orderly_restore = 0;
    if (sig_atomic_t sig = held_signal)
        end_by(sig);
}

bool exiting_from_signal() { return from_signal != 0; }

} // namespace linux_layer
