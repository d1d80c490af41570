#include "scan/scan_screen.h"

#include "scan/scan_picture.h"
#include "terminal/screen_output.h"

namespace linux_layer {

namespace {

scan_picture shown;
bool drawn = false;

} // namespace

void show_scan(const scan_view &view)
{
    if (!screen_on_terminal())
        return;
    // A VT52 shows the cell being read by the cursor: it has no reverse video.
    shown.draw(view, !translating());
    show_own_screen(shown.picture());
    drawn = true;
}

void end_scan_screen()
{
    if (!drawn)
        return;
    shown.put_cursor_below();
    show_own_screen(shown.picture());
    settle_own_screen();
}

} // namespace linux_layer
