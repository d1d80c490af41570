#include "scan/scan_screen.h"

#include "scan/scan_picture.h"
#include "terminal/screen_output.h"

namespace linux_layer {

namespace {

scan_picture shown;
track_picture shown_tracks;
bool drawn = false, tracks_drawn = false;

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

void show_tracks(const track_view &view)
{
    if (!screen_on_terminal())
        return;
    // A VT52 shows the track being read by the cursor: it has no reverse video.
    shown_tracks.draw(view, !translating());
    show_own_screen(shown_tracks.picture());
    tracks_drawn = true;
}

void end_scan_screen()
{
    if (tracks_drawn) {
        shown_tracks.put_cursor_below();
        show_own_screen(shown_tracks.picture());
        settle_own_screen();
        return;
    }
    if (!drawn)
        return;
    shown.put_cursor_below();
    show_own_screen(shown.picture());
    settle_own_screen();
}

} // namespace linux_layer
