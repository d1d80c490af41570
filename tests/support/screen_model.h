// A 24 x 80 character screen that understands what cf sends: the VT52 cursor
// sequences, the ANSI forms the Linux terminal layer turns them into, and the
// status line's cursor save and restore, line erase and title (OSC), and
// reverse video (SGR 7, 27 and 0).
#pragma once

#include <string>
#include <vector>

class screen_model {
public:
    screen_model();

    void feed(const std::string &bytes);

    // Row 1 to 24, with trailing blanks removed.
    std::string row(int number) const;
    // The whole row, 80 characters.
    std::string full_row(int number) const;
    // Whether the cell at row and column, 1-based, shows in reverse video.
    bool reversed(int row, int column) const;
    int cursor_row() const { return row_ + 1; }
    int cursor_column() const { return col_ + 1; }
    bool on_alternate_screen() const { return alternate_; }
    // Rows 1 to 24 joined by newlines, for failure messages.
    std::string dump() const;

private:
    void put(char c);
    void clear();
    void line_feed();
    void csi(const std::string &params, char final);

    std::vector<std::string> cells_;
    std::vector<std::string> reverse_; // 'r' where a cell is reversed
    bool pen_reverse_ = false;
    int row_ = 0, col_ = 0;
    bool alternate_ = false;
    enum class phase { text, escape, vt52_row, vt52_col, csi, osc } phase_ = phase::text;
    int pending_row_ = 0;
    int saved_row_ = 0, saved_col_ = 0; // ESC 7 and ESC 8
    std::string params_;
};

// The screen as it stood just before the quit cleared it: everything up to
// the last ESC E of a run.
screen_model screen_before_quit(const std::string &bytes);
