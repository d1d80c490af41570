#include "exit_paths.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace linux_layer {

namespace {

constexpr int max_actions = 4;
exit_action actions[max_actions];
int action_count = 0;
volatile sig_atomic_t exited = 0;
exit_action stop_action = nullptr;
exit_action resume_action = nullptr;
bool installed = false;

void catch_signal(int sig, void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void on_ending_signal(int sig)
{
    run_exit_actions();
    // End by the signal, as the default action would.
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_stop(int)
{
    if (stop_action)
        stop_action();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
}

void on_continue(int)
{
    if (resume_action)
        resume_action();
    catch_signal(SIGTSTP, on_stop);
}

void install()
{
    if (installed)
        return;
    installed = true;
    std::atexit(run_exit_actions);
    // SIGPIPE too: a reader of standard output that goes away must not leave the keyboard raw.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        catch_signal(sig, on_ending_signal);
    catch_signal(SIGTSTP, on_stop);
    catch_signal(SIGCONT, on_continue);
}

} // namespace

void on_every_exit(exit_action action)
{
    install();
    if (action_count < max_actions)
        actions[action_count++] = action;
}

void on_stop_and_resume(exit_action stop, exit_action resume)
{
    install();
    stop_action = stop;
    resume_action = resume;
}

void run_exit_actions()
{
    if (exited)
        return;
    exited = 1;
    // The last change first, as a stack unwinds.
    for (int i = action_count - 1; i >= 0; --i)
        actions[i]();
}

} // namespace linux_layer
