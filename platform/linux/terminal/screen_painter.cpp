/*
 * Compares a wanted screen with a remembered copy of the terminal's and writes the bytes that
 * close the gap into the caller's buffer. When the terminal's contents are unknown, paint starts
 * with a clear; then paint_row handles each row in turn, and the pen and cursor are settled last.
 * The copy is updated as the bytes are produced, not when they are sent, so after output is lost
 * the painter must be told to forget before the next paint.
 */
#include "terminal/screen_painter.h"

#include "terminal/ansi_sequences.h"
#include "terminal/vt52_sequences.h"

#include <cstring>

namespace linux_layer {

namespace {

constexpr int rows = screen_picture::rows, columns = screen_picture::columns;

bool reversed(const bool *reverse, int c) { return reverse && reverse[c]; }

// The columns up to the last one that is not a normal blank.
int used_columns(const char *row, const bool *reverse)
{
    // A reversed blank counts as used: "ab" followed by 78 normal blanks gives 2, a wholly blank
    // row 0.
    int used = columns;
    while (used > 0 && row[used - 1] == ' ' && !reversed(reverse, used - 1))
        --used;
    return used;
}

} // namespace

void screen_painter::forget()
{
    cleared_ = false;
    cursor_known_ = false;
}

void screen_painter::forget_from_cursor()
{
    // On the last row the line's end scrolls the whole screen.
    if (!cursor_known_ || row_ == screen_picture::rows - 1) {
        forget();
        return;
    }
    // Rows above the cursor stay known, so the next paint still sends only their differences.
    for (int r = row_; r < rows; ++r)
        row_known_[r] = false;
    cursor_known_ = false;
}

char *screen_painter::move_to(char *out, int r, int c)
{
    if (cursor_known_ && row_ == r && col_ == c)
        return out;
    row_ = r;
    col_ = c;
    cursor_known_ = true;
    auto row = static_cast<unsigned>(r + 1), column = static_cast<unsigned>(c + 1);
    return dialect_ == painter_dialect::vt52 ? put_vt52_cursor_move(out, row, column)
                                             : put_cursor_move(out, row, column);
}

char *screen_painter::set_pen(char *out, bool reverse)
{
    if (pen_reverse_ == reverse)
        return out;
    pen_reverse_ = reverse;
    reverse_used_ = true;
    return reverse ? put_reverse_video(out) : put_normal_video(out);
}

char *screen_painter::paint_row(char *out, int r, const char *wanted, const bool *reverse)
{
    // Without flags every cell asks for the normal pen, which is already set, so set_pen sends a
    // VT52 no attribute.
    if (dialect_ == painter_dialect::vt52)
        reverse = nullptr;
    char *shown = cells_[r];
    bool *shown_reverse = reverse_[r];
    auto same = [&](int c) { return shown[c] == wanted[c] && shown_reverse[c] == reversed(reverse, c); };
    int first = 0, last = columns - 1;
    if (row_known_[r]) {
        while (first < columns && same(first))
            ++first;
        if (first == columns)
            return out; // the row shows what it should
        // Needs no bound: column `first` differs, so the loop stops there at the latest.
        while (same(last))
            --last;
    }
    int used = used_columns(wanted, reverse);
    // Where the change reaches the blank end of the row, an erase does the rest.
    bool erase = dialect_ == painter_dialect::ansi && last >= used;
    // With "abcdef" shown and "abc" wanted, first and used are 3 and last is 5: no cell is
    // written, only the move and the erase.
    int end = erase ? (used > first ? used : first) : last + 1;
    out = move_to(out, r, first);
    for (int c = first; c < end; ++c) {
        out = set_pen(out, reversed(reverse, c));
        *out++ = wanted[c];
    }
    col_ = end;
    if (col_ == columns)
        cursor_known_ = false; // at the last column terminals differ in where the cursor stands
    if (erase)
        out = put_erase_line(set_pen(out, false)); // a reversed erase would colour the row on some terminals
    std::memcpy(shown, wanted, columns);
    for (int c = 0; c < columns; ++c)
        shown_reverse[c] = reversed(reverse, c);
    row_known_[r] = true;
    return out;
}

std::size_t screen_painter::paint(const screen_picture &wanted, char *out)
{
    char *end = out;
    if (!cleared_) {
        // Set directly, because set_pen would send nothing if the pen were already believed
        // normal, though a painting cut short may have left it reversed.
        if (reverse_used_) {
            pen_reverse_ = false;
            end = put_normal_video(end);
        }
        end = dialect_ == painter_dialect::vt52 ? put_vt52_clear_screen(end) : put_clear_screen(end);
        std::memset(cells_, ' ', sizeof cells_);
        std::memset(reverse_, 0, sizeof reverse_);
        for (bool &known : row_known_)
            known = true;
        cleared_ = true;
        cursor_known_ = true;
        row_ = col_ = 0;
    }
    for (int r = 0; r < rows; ++r)
        end = paint_row(end, r, wanted.row[r], wanted.reverse[r]);
    end = set_pen(end, false);
    end = move_to(end, wanted.cursor_row, wanted.cursor_column);
    return static_cast<std::size_t>(end - out);
}

} // namespace linux_layer
