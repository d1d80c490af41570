// cf's line editor, key sequence by key sequence: what it takes, what it
// shows, and the number the line gives.
#include "support/screen_model.h"
#include "terminal/line_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using linux_layer::line_editor;

// The S prompt's end: "Enter Beginning Sector.... " leaves the cursor on row 20, column 28.
constexpr int prompt_row = 20, after_s_prompt = 28;

std::string address(int row, int column)
{
    return std::string("\033Y") + static_cast<char>(31 + row) + static_cast<char>(31 + column);
}

struct typed {
    std::string echo;
    std::size_t refused = 0;
    bool ended = false;
    std::uint16_t value = 777; // the value before the line
};

typed type_keys(line_editor &editor, const std::string &keys)
{
    typed out;
    for (std::size_t i = 0; i < keys.size() && !out.ended; ++i) {
        line_editor::step step = editor.take(static_cast<unsigned char>(keys[i]));
        out.echo.append(editor.echo(), editor.echo_length());
        out.refused += step == line_editor::step::refused;
        out.ended = step == line_editor::step::ended;
    }
    editor.result(out.value);
    return out;
}

struct key_case {
    const char *name;
    int column; // where the line starts on row 20
    std::string keys;
    std::string echo;
    std::size_t refused;
    bool ended;
    std::uint16_t value; // 777: the old value kept
};

const std::string at_28 = address(prompt_row, 28), at_29 = address(prompt_row, 29),
                  at_30 = address(prompt_row, 30), at_55 = address(prompt_row, 55);

class line_keys : public testing::TestWithParam<key_case> {};

TEST_P(line_keys, echo_refusals_end_and_number)
{
    const key_case &c = GetParam();
    line_editor editor(prompt_row, c.column);
    typed out = type_keys(editor, c.keys);
    EXPECT_EQ(out.echo, c.echo);
    EXPECT_EQ(out.refused, c.refused);
    EXPECT_EQ(out.ended, c.ended);
    EXPECT_EQ(out.value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    cases, line_keys,
    testing::Values(
        // Plain typing echoes what the terminal's own echo gave: the digits, Enter as a newline.
        key_case{"digits_and_enter", after_s_prompt, "1500\n", "1500\n", 0, true, 1500},
        key_case{"carriage_return_is_enter", after_s_prompt, "42\r", "42\n", 0, true, 42},
        key_case{"text_after_the_number", after_s_prompt, "100 and more\n", "100 and more\n", 0, true, 100},
        key_case{"no_number_keeps_the_value", after_s_prompt, "abc\n", "abc\n", 0, true, 777},
        key_case{"empty_line_keeps_the_value", after_s_prompt, "\n", "\n", 0, true, 777},
        key_case{"beyond_65535", after_s_prompt, "99999\n", "99999\n", 0, true, 65535},
        // Backspace and Delete erase the last character: a blank between two addresses.
        key_case{"delete_erases", after_s_prompt, "129\x7f" "3\n", "129" + at_30 + " " + at_30 + "3\n", 0, true,
                 123},
        key_case{"backspace_erases", after_s_prompt, "12\b\b7\n",
                 "12" + at_29 + " " + at_29 + at_28 + " " + at_28 + "7\n", 0, true, 7},
        key_case{"erase_on_empty_line_does_nothing", after_s_prompt, "\x7f\b5\n", "5\n", 0, true, 5},
        key_case{"ctrl_u_erases_the_line", after_s_prompt, "55\x15" "8\n", "55" + at_28 + "  " + at_28 + "8\n", 0,
                 true, 8},
        key_case{"ctrl_u_on_empty_line_does_nothing", after_s_prompt, "\x15\n", "\n", 0, true, 777},
        // Ctrl-D ends the line without echo: on an empty line there is no number.
        key_case{"ctrl_d_on_empty_line", after_s_prompt, "\x04", "", 0, true, 777},
        key_case{"ctrl_d_after_digits", after_s_prompt, "12\x04", "12", 0, true, 12},
        // Control bytes and bytes above ASCII are no characters of the line.
        key_case{"nul_tab_escape_refused", after_s_prompt, std::string("\0\t\0332\n", 5), "2\n", 3, true, 2},
        key_case{"high_bytes_refused", after_s_prompt, "\xc3\xa9" "3\xff\n", "3\n", 3, true, 3},
        // The keyboard reads a terminal's escape sequence whole; given to the
        // line byte by byte, only its ESC is no character.
        key_case{"escape_byte_refused_the_rest_taken", after_s_prompt, "\033[A\n", "[A\n", 1, true, 777},
        // The end of what the prompt's row clears, column 55: the rest of the
        // line is refused, editing still works.
        key_case{"full_line_refuses_more", 53, "12345\n", "123\n", 2, true, 123},
        key_case{"last_column_erased_in_place", 55, "56\x7f" "7\n", "5" + at_55 + " " + at_55 + "7\n", 1, true,
                 7}),
    [](const auto &row) { return std::string(row.param.name); });

// For the terminal the keys come from, when the screen goes to a file: the
// terminal's own echo of an erasure, whatever the place.
TEST(line_plain_echo, erasures_are_backspace_blank_backspace)
{
    line_editor editor(prompt_row, 54, line_editor::echo_form::plain_terminal);
    typed out = type_keys(editor, "123\x7f\x15" "7\n");
    EXPECT_EQ(out.echo, "12\b \b\b \b7\n");
    EXPECT_EQ(out.refused, 1u);
    EXPECT_EQ(out.value, 7);
}

// A line ends on column 55, the last that the prompt's row is cleared on.
TEST(line_room, what_fits_after_each_prompt)
{
    EXPECT_EQ(line_editor(prompt_row, after_s_prompt).room(), 28u);
    EXPECT_EQ(line_editor(prompt_row, 37).room(), 19u); // after "Enter Number Of Sectors To Read.... "
    EXPECT_EQ(line_editor(prompt_row, 55).room(), 1u);
    EXPECT_EQ(line_editor(prompt_row, 1).room(), 55u);
    EXPECT_EQ(line_editor(prompt_row, 56).room(), 0u);
    EXPECT_EQ(line_editor(prompt_row, 80).room(), 0u);
}

// Whatever is typed, the echo stays on the prompt's row and the line's
// cells, and shows the line the number is read from.
TEST(line_screen, echo_never_leaves_the_row)
{
    std::string keys;
    for (int round = 0; round < 3; ++round) {
        for (int byte = 0; byte < 256; ++byte)
            if (byte != '\n' && byte != '\r' && byte != 0x04)
                keys.push_back(static_cast<char>(byte));
        keys += "\x15" + std::string(70, '9') + "\x7f\x7f\b";
    }
    line_editor editor(prompt_row, after_s_prompt);
    screen_model screen;
    screen.feed(address(prompt_row, 1) + "Enter Beginning Sector.... ");
    std::string shown;
    for (char key : keys) {
        editor.take(static_cast<unsigned char>(key));
        shown.assign(editor.echo(), editor.echo_length());
        screen.feed(shown);
        ASSERT_EQ(screen.cursor_row(), prompt_row);
        ASSERT_GE(screen.cursor_column(), after_s_prompt);
    }
    for (int row = 1; row <= 24; ++row)
        EXPECT_TRUE(row == prompt_row || screen.row(row).empty()) << row << ": " << screen.row(row);
    std::string row_20 = screen.full_row(prompt_row);
    EXPECT_EQ(row_20.substr(0, 27), "Enter Beginning Sector.... ");
    std::uint16_t value = 0;
    editor.result(value);
    // The line is the row's rest up to column 55, trailing blanks aside: 25 nines after the last erasures.
    EXPECT_EQ(row_20.substr(27), std::string(25, '9') + std::string(28, ' '));
    EXPECT_EQ(value, 65535);
}

} // namespace
