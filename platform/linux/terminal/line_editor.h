// cf's own editing of a typed number line, one key at a time, so that the
// terminal stays in key mode and keys typed ahead of the line's Enter stay
// for the next key or line, as a DOS keyboard buffer keeps them.  The line
// never runs past what the prompt's row clears: a long line cannot scroll
// the screen, nor stay on the row after the next prompt.
#pragma once

#include "platform/shared/dos_codes.h"

#include <cstddef>
#include <cstdint>

namespace linux_layer {

class line_editor {
public:
    static constexpr int columns = dos::console_columns;
    // The program blanks the first columns of the prompt's row before each
    // prompt (clear_prompt_line); a character beyond them would stay there.
    static constexpr int last_column = dos::prompt_columns;

    // Where the echo goes: into the program's screen, or (when the screen
    // goes to a file) to the terminal the keys come from, which knows only
    // what is echoed there and is shown a backspace, a blank, a backspace
    // for each erased character, as its own echo showed them.
    enum class echo_form : unsigned char { program_screen, plain_terminal };

    // A line that starts at `row` and `column` (1-based, where the cursor
    // stands after the prompt) and may fill that row up to last_column.
    line_editor(int row, int column, echo_form form = echo_form::program_screen);

    enum class step : unsigned char {
        kept,    // taken, or an edit with nothing to do; echo() shows it
        refused, // not taken: the line is full, or the key is no character
        ended,   // Enter, or Ctrl-D
    };

    // Backspace and Delete erase the last character, Ctrl-U the whole line;
    // Enter ends the line, and so does Ctrl-D (on an empty line: no number).
    // A printable ASCII character is taken while it fits, up to last_column.
    step take(unsigned char key);

    // The bytes that show the last key's effect: a taken character as it
    // is, Enter as a newline, and on the program's screen an erasure as
    // blanks written between two cursor addresses (right on the row's last
    // column too, where a terminal that wraps would take a backspace elsewhere).
    const char *echo() const { return echo_; }
    std::size_t echo_length() const { return echo_length_; }

    // The number at the line's start into `value`, which keeps what it held
    // when there is none.
    void result(std::uint16_t &value) const;

    std::size_t room() const { return room_; }

private:
    void erase(std::size_t count);
    char *put_address(char *out, std::size_t offset) const;

    int row_, column_;
    echo_form form_;
    std::size_t room_;
    std::size_t length_ = 0;
    char line_[columns] = {};
    // The longest echo: a whole row erased, three bytes a character.
    char echo_[3 * columns] = {};
    std::size_t echo_length_ = 0;
};

} // namespace linux_layer
