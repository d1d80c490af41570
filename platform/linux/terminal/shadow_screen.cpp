/*
 * Plays the program's bytes onto a grid of cells and a cursor. Each byte goes through the parser,
 * whose state lasts between feeds; plain bytes then reach put, while clears and cursor moves are
 * applied in feed itself. Each feed that is parsed also settles whether an identical one may be
 * skipped next.
 */
#include "terminal/shadow_screen.h"

#include <cstring>

namespace linux_layer {

shadow_screen::shadow_screen() { clear(); }

void shadow_screen::clear()
{
    std::memset(cells_, ' ', sizeof cells_);
    row_ = col_ = 0;
}

void shadow_screen::put(unsigned char byte)
{
    if (byte == '\r') {
        col_ = 0;
    } else if (byte == '\n') {
        col_ = 0; // the terminal's output processing adds the carriage return
        if (row_ < rows - 1) {
            ++row_;
        } else {
            std::memmove(cells_[0], cells_[1], sizeof cells_ - sizeof cells_[0]);
            std::memset(cells_[rows - 1], ' ', columns);
        }
    } else if (byte == '\t') {
        // Tab stops are every 8 columns and no cell is touched: column 10 goes to 16, but 75 would
        // reach 80 and stops at 79.
        col_ = (col_ / 8 + 1) * 8 < columns ? (col_ / 8 + 1) * 8 : columns - 1;
    } else if (byte == '\b') {
        col_ = col_ > 0 ? col_ - 1 : 0;
    } else if (byte >= 32 && byte < 127) {
        cells_[row_][col_] = static_cast<char>(byte);
        // There is no wrap: at the last column the cursor stays, and the next character overwrites
        // that cell.
        if (col_ < columns - 1)
            ++col_;
    }
}

bool shadow_screen::feed(const char *bytes, std::size_t length)
{
    if (length > 0 && length == repeatable_length_ && std::memcmp(bytes, repeatable_, length) == 0)
        return false;
    // From the column its carriage return gives, each byte of such a feed
    // does the same again: every cell gets what it already holds.
    bool repeatable = length > 0 && length <= sizeof repeatable_ && bytes[0] == '\r';
    for (std::size_t i = 0; i < length; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        vt52_event event = parser_.feed(byte);
        // A byte the parser holds back or turns into a sequence depends on more than this feed,
        // and a newline moves the row, so neither may be skipped on repetition.
        if (event.kind != vt52_event::bytes || event.count != 1 || event.raw[0] != byte || byte == '\n')
            repeatable = false;
        switch (event.kind) {
        case vt52_event::none:
            break;
        case vt52_event::bytes:
            for (unsigned k = 0; k < event.count; ++k)
                put(event.raw[k]);
            break;
        case vt52_event::clear:
            clear();
            break;
        case vt52_event::move:
            // Event positions are 1-based; one beyond the grid lands on its edge, so row 30
            // becomes index 23.
            row_ = event.row <= rows ? event.row - 1 : rows - 1;
            col_ = event.col <= columns ? event.col - 1 : columns - 1;
            break;
        }
    }
    repeatable_length_ = repeatable ? length : 0;
    if (repeatable)
        std::memcpy(repeatable_, bytes, length);
    return true;
}

} // namespace linux_layer
