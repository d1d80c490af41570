#include "terminal.h"

#include "output.h"

#include <csignal>
#include <initializer_list>
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

namespace posix {

namespace {

termios original{};       // the modes found at start
termios key_mode{};       // one key at a time, no echo
const termios *wanted = nullptr; // the modes the program wants now; null: not taken over
volatile sig_atomic_t taken = 0;
bool ansi = false;
bool alternate = false;

constexpr char enter_alternate[] = "\033[?1049h";
constexpr char leave_alternate[] = "\033[?1049l";

void apply(const termios &modes)
{
    wanted = &modes;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

void take_over()
{
    if (wanted)
        tcsetattr(STDIN_FILENO, TCSANOW, wanted);
    if (alternate)
        write_raw(enter_alternate, sizeof enter_alternate - 1);
    taken = 1;
}

void give_back()
{
    if (!taken)
        return;
    taken = 0;
    if (alternate) {
        flush_translation();
        write_raw(leave_alternate, sizeof leave_alternate - 1);
    }
    if (wanted)
        tcsetattr(STDIN_FILENO, TCSANOW, &original);
}

void on_ending_signal(int sig)
{
    give_back();
    // End by the signal, as the default action would.
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_stop(int)
{
    give_back();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
}

void on_continue(int);

void catch_signal(int sig, void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void on_continue(int)
{
    // Back from Ctrl-Z: take the terminal again, and be ready for the next stop.
    take_over();
    catch_signal(SIGTSTP, on_stop);
}

void at_exit() { give_back(); }

} // namespace

void start_terminal(screen_kind kind)
{
    bool keyboard = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &original) == 0;
    bool screen = isatty(STDOUT_FILENO);
    ansi = screen && kind == screen_kind::ansi;
    alternate = ansi;

    std::atexit(at_exit);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        catch_signal(sig, on_ending_signal);
    catch_signal(SIGTSTP, on_stop);
    catch_signal(SIGCONT, on_continue);

    if (keyboard) {
        key_mode = original;
        // Keys arrive one at a time and unechoed; Ctrl-C and the output processing stay as they are.
        key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        wanted = &key_mode;
    }
    take_over();
}

void restore_terminal() { give_back(); }

void begin_line_entry()
{
    if (!wanted)
        return;
    static termios line_mode;
    line_mode = original;
    // The operator edits the number and ends it with Enter.
    line_mode.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
    apply(line_mode);
}

void end_line_entry()
{
    if (wanted)
        apply(key_mode);
}

bool translating() { return ansi; }

} // namespace posix
