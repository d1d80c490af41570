#include "terminal/line_editor.h"

#include "platform/shared/number_entry.h"

#include <cstring>

namespace linux_layer {

namespace {

constexpr unsigned char backspace = 0x08, del = 0x7F, ctrl_d = 0x04, ctrl_u = 0x15;

bool printable(unsigned char key) { return key >= 0x20 && key < 0x7F; }

int within(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

} // namespace

line_editor::line_editor(int row, int column, echo_form form)
    : row_(within(row, 1, dos::console_rows)), column_(within(column, 1, columns)), form_(form),
      room_(column_ <= last_column ? static_cast<std::size_t>(last_column + 1 - column_) : 0)
{
}

line_editor::step line_editor::take(unsigned char key)
{
    echo_length_ = 0;
    if (key == '\n' || key == '\r') {
        // What the terminal's own echo of Enter was: the newline, made CR LF by its output processing.
        echo_[echo_length_++] = '\n';
        return step::ended;
    }
    if (key == ctrl_d)
        return step::ended;
    if (key == backspace || key == del) {
        erase(length_ > 0 ? 1 : 0);
        return step::kept;
    }
    if (key == ctrl_u) {
        erase(length_);
        return step::kept;
    }
    if (!printable(key) || length_ == room_)
        return step::refused;
    line_[length_++] = static_cast<char>(key);
    echo_[echo_length_++] = static_cast<char>(key);
    return step::kept;
}

// ESC Y row column, in the program's own VT52 form: the screen's
// translation and its shadow follow it like every other byte.
char *line_editor::put_address(char *out, std::size_t offset) const
{
    *out++ = '\033';
    *out++ = 'Y';
    *out++ = static_cast<char>(31 + row_);
    *out++ = static_cast<char>(31 + column_ + static_cast<int>(offset));
    return out;
}

void line_editor::erase(std::size_t count)
{
    if (count == 0)
        return;
    length_ -= count;
    if (form_ == echo_form::plain_terminal) {
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(echo_ + 3 * i, "\b \b", 3);
        echo_length_ = 3 * count;
        return;
    }
    char *out = put_address(echo_, length_);
    std::memset(out, ' ', count);
    out = put_address(out + count, length_);
    echo_length_ = static_cast<std::size_t>(out - echo_);
}

void line_editor::result(std::uint16_t &value) const { parse_number(line_, length_, value); }

} // namespace linux_layer
