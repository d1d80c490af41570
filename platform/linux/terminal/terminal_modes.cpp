#include "terminal/terminal_modes.h"

#include "exits/exit_paths.h"
#include "terminal/keyboard.h"
#include "terminal/screen_output.h"

#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace linux_layer {

namespace {

termios original{};       // the modes found at start
termios key_mode{};       // one key at a time, no echo
const termios *wanted = nullptr; // the modes the program wants now; null: input is no terminal
volatile sig_atomic_t taken = 0;
bool alternate = false;

constexpr char enter_alternate[] = "\033[?1049h";
constexpr char leave_alternate[] = "\033[?1049l";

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
    if (alternate)
        write_raw(leave_alternate, sizeof leave_alternate - 1);
    if (wanted)
        tcsetattr(STDIN_FILENO, TCSANOW, &original);
}

// Back from Ctrl-Z: the alternate screen comes back empty.
void resume()
{
    take_over();
    if (alternate)
        redraw_screen();
}

} // namespace

void start_terminal(screen_kind kind)
{
    bool keyboard = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &original) == 0;
    bool screen = isatty(STDOUT_FILENO);
    bool ansi = screen && kind == screen_kind::ansi;
    translate_for_ansi(ansi);
    alternate = ansi;

    on_every_exit(give_back, exit_phase::terminal);
    on_stop_and_resume(give_back, resume);

    keys_from_vt52(kind == screen_kind::vt52);
    if (keyboard) {
        key_mode = original;
        // Keys arrive one at a time and unechoed, through a number's entry too
        // (cf edits the line itself); Ctrl-C and the output processing stay as they are.
        key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        key_mode.c_cc[VMIN] = 1;
        key_mode.c_cc[VTIME] = 0;
        wanted = &key_mode;
    }
    take_over();
}

} // namespace linux_layer
