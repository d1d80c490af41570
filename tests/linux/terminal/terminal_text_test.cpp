// What the Linux layer does to the screen on its way to the terminal, and to
// the keys on their way in.
#include "support/screen_model.h"
#include "terminal/keyboard.h"
#include "terminal/shadow_screen.h"
#include "terminal/screen_painter.h"
#include "terminal/terminal_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The program's screen, painted: a terminal that has seen every painting
// shows what the shadow screen holds, cursor and all.
class painted_screen {
public:
    void program_writes(const std::string &vt52) { shadow.feed(vt52.data(), vt52.size()); }
    // The bytes of one painting, which the terminal is also shown.
    std::string paint()
    {
        linux_layer::screen_picture picture{};
        for (int r = 0; r < linux_layer::screen_picture::rows; ++r)
            picture.row[r] = shadow.row(r);
        picture.cursor_row = shadow.cursor_row();
        picture.cursor_column = shadow.cursor_column();
        std::string out(linux_layer::screen_painter::paint_room, '\0');
        out.resize(painter.paint(picture, out.data()));
        terminal.feed(out);
        return out;
    }
    void expect_terminal_shows_the_shadow() const
    {
        for (int r = 0; r < linux_layer::shadow_screen::rows; ++r)
            EXPECT_EQ(terminal.full_row(r + 1), std::string(shadow.row(r), linux_layer::shadow_screen::columns)) << r;
        EXPECT_EQ(terminal.cursor_row(), shadow.cursor_row() + 1);
        EXPECT_EQ(terminal.cursor_column(), shadow.cursor_column() + 1);
    }

    linux_layer::shadow_screen shadow;
    linux_layer::screen_painter painter;
    screen_model terminal;
};

const std::string menu = "\033E\033Y  \t\t    TITLE \n\n\033Y% \r    Status     \033Y3 " + std::string(55, ' ') +
                         "\rEnter Choice... ";

TEST(screen_painter, first_painting_clears_and_draws_only_rows_with_text)
{
    painted_screen s;
    s.program_writes(menu + "\033Y7o!");
    // Each row from its first character: the cleared terminal is blank before it.
    EXPECT_EQ(s.paint(), "\033[H\033[2J\033[1;21HTITLE\033[6;5HStatus\033[20;1HEnter Choice...\033[24;80H!\033[24;80H");
    s.expect_terminal_shows_the_shadow();
}

// The outcome line of a read: the same text again sends nothing, another
// text only its row, from its first changed column.
TEST(screen_painter, sends_only_what_changes_what_the_terminal_shows)
{
    painted_screen s;
    s.program_writes(menu + "\rPress any key to terminate...\r\n");
    s.paint();
    const std::string blank = "\r" + std::string(30, ' ') + "\r";
    const std::string data_error = "\rData error" + std::string(20, ' ') + "\r";
    const std::string sector = "\rSector not found" + std::string(14, ' ') + "\r";
    s.program_writes(blank + blank + blank);
    EXPECT_EQ(s.paint(), "");
    s.program_writes(data_error);
    EXPECT_EQ(s.paint(), "Data error\033[21;1H");
    s.program_writes(data_error + blank + data_error);
    EXPECT_EQ(s.paint(), ""); // changed and changed back before the painting
    s.program_writes(sector);
    EXPECT_EQ(s.paint(), "Sector not found\033[21;1H");
    s.program_writes("\rSector not here" + std::string(15, ' ') + "\r");
    EXPECT_EQ(s.paint(), "\033[21;12Hhere\033[K\033[21;1H");
    s.program_writes(blank);
    EXPECT_EQ(s.paint(), "\033[K");
    s.expect_terminal_shows_the_shadow();
}

TEST(screen_painter, rows_the_terminal_echoed_on_are_painted_again)
{
    painted_screen s;
    s.program_writes(menu);
    s.paint();
    s.terminal.feed("1500\r\n"); // the terminal's own echo of a typed line
    s.painter.forget_from_cursor();
    s.program_writes("\033Y3 " + std::string(55, ' ') + "\rEnter Choice... ");
    EXPECT_EQ(s.paint(), "\033[20;1HEnter Choice...\033[K\033[21;1H\033[K\033[22;1H\033[K\033[23;1H\033[K\033[24;1H\033[K"
                         "\033[20;17H");
    s.expect_terminal_shows_the_shadow();
    s.painter.forget();
    EXPECT_EQ(s.paint().rfind("\033[H\033[2J", 0), 0u);
    s.expect_terminal_shows_the_shadow();
}

// Any bytes, split anywhere and painted between the parts.
TEST(screen_painter, any_bytes_painted_at_any_point_show_the_shadow)
{
    std::string bytes = menu + "\033Y7o!\n\nscrolled\033Y\x1f\x20x\033[1m\033Yzz\tT\bB\x7f\xff";
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        painted_screen s;
        s.program_writes(bytes.substr(0, cut));
        s.paint();
        s.program_writes(bytes.substr(cut));
        s.paint();
        s.expect_terminal_shows_the_shadow();
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << "cut at " << cut;
            return;
        }
    }
}

TEST(size_note, centred_in_the_terminal_and_cut_to_its_width)
{
    auto note = [](unsigned columns, unsigned rows, bool utf8) {
        std::string out(linux_layer::size_note_room, '\0');
        out.resize(linux_layer::put_size_note(out.data(), {rows, columns}, utf8));
        return out;
    };
    EXPECT_EQ(note(60, 20, true), "\033[H\033[2J\033[10;12Hcf needs 80\xc3\x97" "24; this terminal is 60\xc3\x97" "20");
    EXPECT_EQ(note(79, 24, false), "\033[H\033[2J\033[12;21Hcf needs 80x24; this terminal is 79x24");
    EXPECT_EQ(note(12, 5, true), "\033[H\033[2J\033[3;1Hcf needs 80\xc3\x97");
    EXPECT_TRUE(linux_layer::screen_fits({24, 80}));
    EXPECT_TRUE(linux_layer::screen_fits({0, 0})); // a serial line that does not say
    EXPECT_FALSE(linux_layer::screen_fits({23, 200}));
    EXPECT_FALSE(linux_layer::screen_fits({60, 79}));
}

TEST(key_echo, control_and_high_bytes_never_reach_terminal_raw)
{
    auto shown = [](unsigned char key) {
        char out[4];
        return std::string(out, linux_layer::visible_key(key, out));
    };
    EXPECT_EQ(shown('a'), "a");
    EXPECT_EQ(shown('~'), "~");
    EXPECT_EQ(shown(27), "^[");
    EXPECT_EQ(shown('\n'), "^J");
    EXPECT_EQ(shown(127), "^?");
    EXPECT_EQ(shown(0x9B), "M-^[");
    EXPECT_EQ(shown(0xE9), "M-i");
    for (int key = 0; key < 256; ++key)
        for (char c : shown(static_cast<unsigned char>(key)))
            EXPECT_TRUE(c >= 32 && c < 127) << key;
}

// A write that changes nothing is skipped, not parsed: whatever is skipped,
// the screen is what feeding every byte one at a time makes it.
struct repeat_case {
    const char *name;
    std::vector<std::string> writes;
    std::vector<bool> changes; // what feed says of each write
};

class shadow_repeats : public testing::TestWithParam<repeat_case> {};

TEST_P(shadow_repeats, skip_only_what_changes_nothing)
{
    linux_layer::shadow_screen skipping, every_byte;
    skipping.feed(menu.data(), menu.size());
    every_byte.feed(menu.data(), menu.size());
    const repeat_case &c = GetParam();
    for (std::size_t i = 0; i < c.writes.size(); ++i) {
        const std::string &w = c.writes[i];
        EXPECT_EQ(skipping.feed(w.data(), w.size()), c.changes[i]) << "write " << i;
        for (char byte : w)
            every_byte.feed(&byte, 1);
        for (int r = 0; r < linux_layer::shadow_screen::rows; ++r)
            ASSERT_EQ(std::string(skipping.row(r), 80), std::string(every_byte.row(r), 80)) << "write " << i;
        ASSERT_EQ(skipping.cursor_row(), every_byte.cursor_row()) << "write " << i;
        ASSERT_EQ(skipping.cursor_column(), every_byte.cursor_column()) << "write " << i;
    }
}

const std::string blank_outcome = "\r" + std::string(30, ' ') + "\r";
const std::string data_error_outcome = "\rData error" + std::string(20, ' ') + "\r";

INSTANTIATE_TEST_SUITE_P(
    writes, shadow_repeats,
    testing::Values(
        repeat_case{"the_same_outcome_again", {blank_outcome, blank_outcome, blank_outcome}, {true, false, false}},
        repeat_case{"an_outcome_after_another", {blank_outcome, data_error_outcome, blank_outcome, blank_outcome},
                    {true, true, true, false}},
        // Its carriage return went into a sequence begun before it: the row it wrote is another.
        repeat_case{"a_rewrite_inside_a_sequence", {"\033Y", "\r  x\r", "\r  x\r", "\r  x\r"},
                    {true, true, true, false}},
        repeat_case{"a_new_line", {"\rabc\n", "\rabc\n"}, {true, true}},
        repeat_case{"text_from_the_cursor", {"abc", "abc"}, {true, true}},
        repeat_case{"a_sequence_inside", {"\r\033Y7o!\r", "\r\033Y7o!\r"}, {true, true}},
        repeat_case{"tabs_and_backspaces", {"\r\tx\by\b", "\r\tx\by\b"}, {true, false}}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
