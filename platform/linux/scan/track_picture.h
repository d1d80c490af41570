// The alignment check's screen as rows of characters: a row a listed
// track and head, in list order, each shown once its first read ended;
// under them the lost sectors of each track's last read by DOS text, and
// the time and passes.  Where the tracks outnumber the rows, the rows
// follow the read in progress and keep the worst tracks in view.
#pragma once

#include "scan/screen_grid.h"
#include "scan/track_rows.h"
#include "terminal/screen_painter.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace linux_layer {

struct track_view {
    const track_rows *rows = nullptr;
    std::size_t current = 0;     // the track being read
    char letter = 'A';
    const char *list = "";       // the cylinders as given, for the heading
    std::uint64_t pass = 1, passes = 0; // 0: no limit
    std::chrono::seconds elapsed{};
    std::optional<std::chrono::seconds> time_left; // with a limit, once it can be told
    bool not_ready = false;
};

class track_picture : public screen_grid {
public:
    static constexpr int first_track_row = 2;
    static constexpr int track_room = 18; // rows of tracks on a screen of 24
    static constexpr int history_column = 18, history_room = 44;

    // Draws `view`; the cursor on the row being read (for a VT52) with
    // `cursor_on_row`, else below.
    void draw(const track_view &view, bool cursor_on_row);
    void put_cursor_below();

private:
    void draw_track(int r, const track_row &row);
};

// Which rows are in view, in list order, at most `room` of them: those
// around the read in progress, and the worst (fewest found) kept.  Into
// `into`, which holds `room`; how many.
int rows_in_view(const track_rows &rows, std::size_t current, int room, std::size_t *into);

} // namespace linux_layer
