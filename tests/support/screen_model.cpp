/*
 * Turns a stream of terminal bytes into the picture they leave on the screen. feed() runs a state
 * machine over the bytes: text goes to put(), and a finished CSI sequence goes to csi() with the
 * parameters gathered for it. Characters and their reverse video marks live in two grids of the
 * same size, which scrolling and erasing must change together. Rows and columns count from 0
 * inside and from 1 in the queries.
 */
#include "screen_model.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int rows = 24;
constexpr int columns = 80;
} // namespace

screen_model::screen_model() { clear(); }

// Blanks both grids but leaves the cursor and the pen alone; ESC E homes the cursor itself.
void screen_model::clear()
{
    cells_.assign(rows, std::string(columns, ' '));
    reverse_.assign(rows, std::string(columns, ' '));
}

// On the last row the cursor stays and the picture moves up: the top row is lost and a blank one
// comes in below. The column is the caller's business.
void screen_model::line_feed()
{
    if (row_ == rows - 1) {
        cells_.erase(cells_.begin());
        cells_.push_back(std::string(columns, ' '));
        reverse_.erase(reverse_.begin());
        reverse_.push_back(std::string(columns, ' '));
    } else {
        ++row_;
    }
}

void screen_model::put(char c)
{
    // A VT52 does not wrap: text beyond column 80 stays on the last column.
    cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = c;
    // The pen's state is stored with the cell, so a later SGR changes only what is written after
    // it.
    reverse_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = pen_reverse_ ? 'r' : ' ';
    if (col_ < columns - 1)
        ++col_;
}

void screen_model::csi(const std::string &params, char final)
{
    if (final == 'H') {
        // Missing or zero parameters mean 1; positions beyond the screen stop at its edge.
        auto number = [](const std::string &text) {
            long n = 0;
            for (char c : text) {
                if (c < '0' || c > '9')
                    break;
                // The cap keeps a long run of digits from overflowing, and 10000 is still far
                // beyond either edge.
                n = std::min(n * 10 + (c - '0'), 10000L);
            }
            return static_cast<int>(std::max(n, 1L));
        };
        auto semi = params.find(';');
        // "5;10" gives r 5 and c 10, stored as row_ 4 and col_ 9. Without a semicolon substr()
        // takes the whole text as the row.
        int r = number(params.substr(0, semi));
        int c = semi == std::string::npos ? 1 : number(params.substr(semi + 1));
        row_ = std::min(r, rows) - 1;
        col_ = std::min(c, columns) - 1;
    } else if (final == 'J' && params == "2") {
        clear();
    } else if (final == 'K') {
        // 0 or nothing: from the cursor to the end of the row; 2: the whole row.
        std::string &cells = cells_[static_cast<std::size_t>(row_)];
        std::size_t from = params == "2" ? 0 : static_cast<std::size_t>(col_);
        // Puts in as many blanks as it takes out, so the row stays 80 characters long, as
        // full_row() promises.
        cells.replace(from, cells.size() - from, cells.size() - from, ' ');
        std::string &reverse = reverse_[static_cast<std::size_t>(row_)];
        reverse.replace(from, reverse.size() - from, reverse.size() - from, ' ');
    } else if (final == 'm') {
        // Each parameter in turn; none at all is 0.
        std::size_t at = 0;
        // The body runs once even for empty parameters, which is how a bare ESC [ m resets the
        // pen. "0;7" turns reverse off, then on.
        do {
            std::size_t semi = params.find(';', at);
            std::string one = params.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
            if (one.empty() || one == "0" || one == "27")
                pen_reverse_ = false;
            else if (one == "7")
                pen_reverse_ = true;
            at = semi == std::string::npos ? std::string::npos : semi + 1;
        } while (at != std::string::npos);
    } else if (params == "?1049" && (final == 'h' || final == 'l')) {
        alternate_ = final == 'h';
        clear();
    }
}

// The phase and the gathered parameters outlive the call, so a sequence may be split between two
// calls at any byte.
void screen_model::feed(const std::string &bytes)
{
    for (char ch : bytes) {
        // A plain char may be negative; the comparisons and the subtraction of 32 below need 0 to
        // 255.
        auto byte = static_cast<unsigned char>(ch);
        switch (phase_) {
        // A tab goes to the next multiple of 8: from col_ 10 to 16, and from 79 to 79, since 80 is
        // off the screen.
        case phase::text:
            if (byte == 033)
                phase_ = phase::escape;
            else if (byte == '\r')
                col_ = 0;
            else if (byte == '\n') {
                col_ = 0; // the terminal's output processing adds the carriage return
                line_feed();
            } else if (byte == '\t')
                col_ = std::min(columns - 1, (col_ / 8 + 1) * 8);
            else if (byte == '\b')
                col_ = std::max(0, col_ - 1);
            else if (byte >= 32 && byte != 127)
                put(ch);
            break;
        case phase::escape:
            if (byte == 'E') {
                clear();
                row_ = col_ = 0;
                phase_ = phase::text;
            } else if (byte == 'Y') {
                phase_ = phase::vt52_row;
            } else if (byte == '[') {
                params_.clear();
                phase_ = phase::csi;
            } else if (byte == '7') {
                saved_row_ = row_;
                saved_col_ = col_;
                phase_ = phase::text;
            } else if (byte == '8') {
                row_ = saved_row_;
                col_ = saved_col_;
                phase_ = phase::text;
            } else if (byte == ']') {
                phase_ = phase::osc;
            } else if (byte == 033) {
                // A new escape begins a new sequence.
            } else {
                phase_ = phase::text;
            }
            break;
        case phase::vt52_row:
            // VT52 positions are sent with 32 added: after ESC Y the bytes '%' (37) and '*' (42)
            // mean row_ 5 and col_ 10. Bad values are clamped once both are in.
            pending_row_ = byte - 32;
            phase_ = phase::vt52_col;
            break;
        case phase::vt52_col:
            row_ = std::min(rows - 1, std::max(0, pending_row_));
            col_ = std::min(columns - 1, std::max(0, byte - 32));
            phase_ = phase::text;
            break;
        case phase::osc:
            // An operating system command (the title) ends with BEL or ESC \ and shows nothing.
            if (byte == 007)
                phase_ = phase::text;
            else if (byte == 033)
                phase_ = phase::escape;
            break;
        case phase::csi:
            if (byte == 033) {
                phase_ = phase::escape; // an escape abandons the sequence and begins another
            } else if ((byte >= '0' && byte <= '9') || byte == ';' || byte == '?') {
                params_.push_back(ch);
            } else {
                csi(params_, ch);
                phase_ = phase::text;
            }
            break;
        }
    }
}

bool screen_model::reversed(int row, int column) const
{
    // at() throws for a position off the screen; row or column 0 wraps to a huge index and throws
    // too.
    return reverse_.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1)) == 'r';
}

std::string screen_model::full_row(int number) const { return cells_.at(static_cast<std::size_t>(number - 1)); }

std::string screen_model::row(int number) const
{
    std::string text = full_row(number);
    // For a blank row the search gives npos, and npos + 1 is 0, so the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string screen_model::dump() const
{
    std::string text;
    for (int r = 1; r <= rows; ++r)
        text += row(r) + "\n";
    return text;
}

screen_model screen_before_quit(const std::string &bytes)
{
    screen_model screen;
    // Without an ESC E rfind() gives npos, and the whole output is fed.
    screen.feed(bytes.substr(0, bytes.rfind("\033E")));
    return screen;
}
