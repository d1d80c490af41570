// What the Linux layer does to the bytes on their way to the terminal, and to
// the keys on their way in.
#include "support/screen_model.h"
#include "terminal/keyboard.h"
#include "terminal/shadow_screen.h"
#include "terminal/vt52_to_ansi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string translate(linux_layer::vt52_to_ansi &t, const std::string &in)
{
    std::string out(linux_layer::vt52_to_ansi::max_output(in.size()), '\0');
    out.resize(t.translate(in.data(), in.size(), out.data()));
    return out;
}

struct translation_case {
    const char *name;
    std::string vt52;
    std::string ansi;
};

class vt52_translation : public testing::TestWithParam<translation_case> {};

TEST_P(vt52_translation, whole_and_split_at_every_byte)
{
    const translation_case &c = GetParam();
    linux_layer::vt52_to_ansi whole;
    EXPECT_EQ(translate(whole, c.vt52), c.ansi);
    for (std::size_t cut = 1; cut < c.vt52.size(); ++cut) {
        linux_layer::vt52_to_ansi split;
        std::string out = translate(split, c.vt52.substr(0, cut));
        out += translate(split, c.vt52.substr(cut));
        EXPECT_EQ(out, c.ansi) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, vt52_translation,
    testing::Values(translation_case{"clear_screen", "\033E", "\033[H\033[2J"},
                    translation_case{"address_top_left", "\033Y  ", "\033[1;1H"},
                    translation_case{"address_bottom_right", "\033Y7o", "\033[24;80H"},
                    // Bytes above the screen still address a place: three digits.
                    translation_case{"address_beyond_the_screen", "\033Y\xff\x80", "\033[224;97H"},
                    translation_case{"address_between_text", "ab\033Y3 \rEnter", "ab\033[20;1H\rEnter"},
                    // Bytes that are not ours pass untouched, other escapes too.
                    translation_case{"other_bytes_pass", "\t\r\n\x01\xff", "\t\r\n\x01\xff"},
                    translation_case{"other_escape_passes", "\033[1m", "\033[1m"},
                    translation_case{"lone_escape_before_clear", "\033\033E", "\033\033[H\033[2J"},
                    translation_case{"clear_then_address", "\033E\033Y% x", "\033[H\033[2J\033[6;1Hx"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(vt52_translation_state, unfinished_sequence_is_given_back_raw)
{
    linux_layer::vt52_to_ansi t;
    EXPECT_EQ(translate(t, "x\033Y%"), "x");
    char rest[8];
    EXPECT_EQ(std::string(rest, t.flush(rest)), "\033Y%");
    EXPECT_EQ(translate(t, "E"), "E");
}

TEST(vt52_translation_state, gives_same_screen_as_vt52)
{
    std::string vt52 = "\033E\033Y  \t\t    TITLE \n\n\033Y% \r    Status     \033Y3 " + std::string(55, ' ') +
                       "\rEnter Choice... ";
    linux_layer::vt52_to_ansi t;
    screen_model direct, translated;
    direct.feed(vt52);
    translated.feed(translate(t, vt52));
    EXPECT_EQ(direct.dump(), translated.dump());
    EXPECT_EQ(direct.cursor_row(), translated.cursor_row());
    EXPECT_EQ(direct.cursor_column(), translated.cursor_column());
}

// After Ctrl-Z and fg the whole screen is drawn again from the copy.
TEST(shadow_screen, redraw_brings_back_the_screen_and_the_cursor)
{
    std::string vt52 = "\033E\033Y  \t\t    TITLE \n\n\033Y% \r    Status\033Y7o!\033Y3 Enter Choice... ";
    linux_layer::shadow_screen shadow;
    shadow.feed(vt52.data(), vt52.size());
    std::string redrawn(linux_layer::shadow_screen::redraw_size, '\0');
    redrawn.resize(shadow.redraw(redrawn.data()));
    // Only the rows that hold text, each from its first column; the cursor last.
    EXPECT_EQ(redrawn, "\033[H\033[2J\033[1;1H                    TITLE\033[6;1H    Status\033[20;1HEnter Choice..."
                       "\033[24;1H" + std::string(79, ' ') + "!\033[20;17H");
    screen_model direct, again;
    direct.feed(vt52);
    again.feed(redrawn);
    EXPECT_EQ(direct.dump(), again.dump());
    EXPECT_EQ(direct.cursor_row(), again.cursor_row());
    EXPECT_EQ(direct.cursor_column(), again.cursor_column());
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

} // namespace
