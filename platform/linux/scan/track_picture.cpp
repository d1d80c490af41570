/*
 * Builds the alignment check's screen from blank on each draw. The draw method asks rows_in_view
 * which tracks fit, has draw_track write a line for each, then adds the losses by error and the
 * time line, and places the cursor last. The characters, the reverse flags and the cursor position
 * are inherited state, so a draw replaces whatever the one before left there.
 */
#include "scan/track_picture.h"

#include "src/error_texts.h"
#include "text/report_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace linux_layer {

namespace {

// Fewer found is worse; of equals, the one listed first.
bool worse_row(const track_row &a, const track_row &b)
{
    // Compares sectors lost, not found, so tracks of different lengths rank fairly. The found
    // count never exceeds the track's count, so neither subtraction wraps.
    std::uint64_t lost_a = a.track.count - a.found, lost_b = b.track.count - b.found;
    return lost_a > lost_b;
}

} // namespace

int rows_in_view(const track_rows &rows, std::size_t current, int room, std::size_t *into)
{
    const std::vector<track_row> &all = rows.rows();
    std::size_t shown = 0; // rows shown are those read at least once: a prefix of the list, or all
    while (shown < all.size() && all[shown].reads > 0)
        ++shown;
    // A track in its first read has no row yet, so current moves to the end of the prefix and the
    // window below ends at the last row shown.
    if (shown < all.size() && current >= shown)
        current = shown;
    else if (shown == all.size() && current >= shown)
        current = shown ? shown - 1 : 0;
    int n = 0;
    if (shown <= static_cast<std::size_t>(room)) {
        for (std::size_t i = 0; i < shown; ++i)
            into[n++] = i;
        return n;
    }
    // A third of the room keeps the worst tracks; the rest follows the read.
    std::size_t *worst = into;
    // The worst rows sit in the first slots of the output itself, and the window's rows are
    // appended behind them.
    int keep = 0;
    for (std::size_t i = 0; i < shown; ++i) {
        if (all[i].found == all[i].track.count)
            continue;
        if (keep < room / 3) {
            worst[keep++] = i;
        } else if (worse_row(all[i], all[worst[keep - 1]])) {
            // The list is sorted after each change, so its last entry is the least bad and the one
            // to give up. A newcomer that only ties is passed over, which keeps the track listed
            // first.
            worst[keep - 1] = i;
        } else {
            continue;
        }
        std::sort(worst, worst + keep, [&](std::size_t a, std::size_t b) {
            return worse_row(all[a], all[b]) || (!worse_row(all[b], all[a]) && a < b);
        });
    }
    // The window ends at the read in progress (or just before a row not yet shown).
    std::size_t end = std::min(shown, current + 1);
    // With room for 18 and 6 worst rows kept, the window is 12: a read at index 30 shows 19 to 30.
    std::size_t window = static_cast<std::size_t>(room - keep);
    std::size_t begin = end > window ? end - window : 0;
    n = keep;
    for (std::size_t i = begin; i < end; ++i)
        if (std::find(worst, worst + keep, i) == worst + keep)
            into[n++] = i;
    // Worst rows inside the window leave room: the window grows back.
    while (n < room && begin > 0) {
        // If 2 of the 6 worst rows lie in that window, only 16 slots are filled, and stepping back
        // adds 18 and 17.
        --begin;
        if (std::find(worst, worst + keep, begin) == worst + keep)
            into[n++] = begin;
    }
    // Back to list order, since the worst rows were put first.
    std::sort(into, into + n);
    return n;
}


void track_picture::draw_track(int r, const track_row &row)
{
    char buffer[columns + 1];
    report_text text(buffer, sizeof buffer);
    text.add('C').number(row.track.cylinder).add(" H").number(row.track.head);
    put_text(r, 0, text.data(), text.size());
    text.clear();
    text.number(row.found).add('/').number(row.track.count);
    // Right-aligned with a blank before the history: "17/18" takes columns 12 to 16.
    put_text(r, history_column - 1 - static_cast<int>(text.size()), text.data(), text.size());
    // A row stores more marks than fit here, so the newest are taken from the end: of 80, the last
    // 44.
    int n = std::min(row.shown_history, history_room);
    put_text(r, history_column, row.history + row.shown_history - n, static_cast<std::size_t>(n));
    text.clear();
    // Rounded to whole tenths, so a mean of 17.25 becomes 173.
    auto mean_tenths = static_cast<std::uint64_t>(std::lround(row.mean() * 10));
    text.number(row.best()).add(' ').number(row.worst()).add(' ').decimal(mean_tenths, 1);
    put_text(r, columns - 1 - static_cast<int>(text.size()), text.data(), text.size());
}

void track_picture::draw(const track_view &view, bool cursor_on_row)
{
    std::memset(rows_, ' ', sizeof rows_);
    std::memset(reverse_, 0, sizeof reverse_);
    char buffer[columns + 1];
    report_text text(buffer, sizeof buffer);
    text.add("cf --scan ").add(view.letter).add(": --tracks ");
    text.add(view.list);
    put_text(0, 0, text.data(), text.size());
    text.clear();
    text.add("track      found  the last reads, newest at the right");
    put_text(1, 0, text.data(), text.size());
    text.clear();
    text.add("best worst mean");
    put_text(1, columns - 1 - static_cast<int>(text.size()), text.data(), text.size());

    std::size_t in_view[track_room];
    int n = rows_in_view(*view.rows, view.current, track_room, in_view);
    // Stays -1 when the track being read has no row in view, and the cursor then goes below.
    cursor_row_ = -1;
    for (int i = 0; i < n; ++i) {
        int r = first_track_row + i;
        draw_track(r, view.rows->rows()[in_view[i]]);
        if (in_view[i] == view.current) {
            // The track being read: its label reversed, or the cursor on it.
            std::fill(reverse_[r], reverse_[r] + history_column - 1, true);
            cursor_row_ = r;
        }
    }

    // Row 21, after one blank row. The time line is row 22 and the cursor's resting place row 23,
    // the last of 24 counted from 0.
    const int errors_row = first_track_row + track_room + 1;
    std::uint32_t lost[track_row::error_kinds];
    view.rows->lost_by_error(lost);
    text.clear();
    text.add("lost by the last reads:");
    bool any = false;
    for (int k = 0; k < track_row::error_kinds; ++k)
        if (lost[k]) {
            // The last slot gathers codes outside the known ones and has no entry in error_texts.
            text.add(any ? ", " : " ").add(k < dos::known_codes ? error_texts[k] : "Unknown error");
            text.add(' ').number(lost[k]);
            any = true;
        }
    if (!any)
        text.add(" none");
    put_text(errors_row, 0, text.data(), text.size());

    text.clear();
    text.add("time ").span(view.elapsed).add("    pass ").number(view.pass);
    if (view.passes)
        text.add(" of ").number(view.passes);
    text.add("    left ");
    if (view.time_left)
        text.span(*view.time_left);
    else
        text.add(view.passes || view.time_left ? "not yet known" : "no limit");
    if (view.not_ready)
        text.add("    Drive not ready");
    put_text(errors_row + 1, 0, text.data(), text.size());

    if (cursor_on_row && cursor_row_ >= 0)
        cursor_column_ = 0;
    else
        put_cursor_below();
}

void track_picture::put_cursor_below()
{
    cursor_row_ = first_track_row + track_room + 3;
    cursor_column_ = 0;
}

} // namespace linux_layer
