#include "terminal/screen_painter.h"

#include "terminal/ansi_sequences.h"

#include <cstring>

namespace linux_layer {

namespace {

constexpr int rows = screen_picture::rows, columns = screen_picture::columns;

// The columns up to the last one that is not blank.
int used_columns(const char *row)
{
    int used = columns;
    while (used > 0 && row[used - 1] == ' ')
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
    return put_cursor_move(out, static_cast<unsigned>(r + 1), static_cast<unsigned>(c + 1));
}

char *screen_painter::paint_row(char *out, int r, const char *wanted)
{
    char *shown = cells_[r];
    int first = 0, last = columns - 1;
    if (row_known_[r]) {
        while (first < columns && shown[first] == wanted[first])
            ++first;
        if (first == columns)
            return out; // the row shows what it should
        while (shown[last] == wanted[last])
            --last;
    }
    int used = used_columns(wanted);
    // Where the change reaches the blank end of the row, an erase does the rest.
    bool erase = last >= used;
    int end = erase ? (used > first ? used : first) : last + 1;
    out = move_to(out, r, first);
    std::memcpy(out, wanted + first, static_cast<std::size_t>(end - first));
    out += end - first;
    col_ = end;
    if (col_ == columns)
        cursor_known_ = false; // at the last column terminals differ in where the cursor stands
    if (erase)
        out = put_erase_line(out);
    std::memcpy(shown, wanted, columns);
    row_known_[r] = true;
    return out;
}

std::size_t screen_painter::paint(const screen_picture &wanted, char *out)
{
    char *end = out;
    if (!cleared_) {
        end = put_clear_screen(end);
        std::memset(cells_, ' ', sizeof cells_);
        for (bool &known : row_known_)
            known = true;
        cleared_ = true;
        cursor_known_ = true;
        row_ = col_ = 0;
    }
    for (int r = 0; r < rows; ++r)
        end = paint_row(end, r, wanted.row[r]);
    end = move_to(end, wanted.cursor_row, wanted.cursor_column);
    return static_cast<std::size_t>(end - out);
}

} // namespace linux_layer
