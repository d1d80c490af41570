// Messages show text from outside cf with its control bytes escaped, and
// every printable character of UTF-8 as it is.
#include "text/printable.h"
#include "text/report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tables of input and expected text check the escaping twice: through the free function, which
// takes a std::string, and through report_text, which takes a C string and writes into a fixed
// buffer. Both must give the same text for a row. The first table covers control bytes and
// malformed UTF-8, the second well-formed characters that are invisible or change the text's
// direction.
struct printable_case {
    const char *name;
    std::string text, shown;
};

TEST(printable, escapes_every_byte_that_is_no_printable_utf8_and_keeps_the_rest)
{
    // A hex escape in a literal takes every hex digit that follows, so "31m" stands in a literal
    // of its own after \x9b. The row with a NUL gives its length, 4, because construction from a
    // bare literal would stop at the NUL. The malformed rows sit at the limits of UTF-8: c0 af
    // would be an overlong '/', ed a0 80 would decode to U+D800, and f4 90 80 80 to U+110000, one
    // past the last code point.
    const printable_case cases[] = {
        {"plain", "/dev/fd0 sim:bad=3", "/dev/fd0 sim:bad=3"},
        {"escape_sequence", "\x1b[2J", "\\x1b[2J"},
        {"line_breaks_and_tab", "a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
        {"nul_and_del", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"two_three_four_byte_characters", "é€😀", "é€😀"},
        {"c1_control_as_utf8", "\xc2\x9b" "31m", "\\xc2\\x9b31m"},
        {"first_after_c1", "\xc2\xa0", "\xc2\xa0"},
        {"lone_c1_byte", "\x9b" "31m", "\\x9b31m"},
        {"cut_short_at_the_end", "x\xe2\x82", "x\\xe2\\x82"},
        {"continuation_missing", "\xe2(\xac", "\\xe2(\\xac"},
        {"overlong", "\xc0\xaf", "\\xc0\\xaf"},
        {"overlong_three_bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"beyond_unicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"lead_byte_never_used", "\xff\xfe", "\\xff\\xfe"},
    };
    for (const printable_case &c : cases) {
        EXPECT_EQ(linux_layer::printable(c.text), c.shown) << c.name;
        if (c.text.find('\0') != std::string::npos)
            continue; // report_text takes C strings
        // A fresh report for each row, so data() holds this row's text alone.
        char buffer[128];
        linux_layer::report_text text(buffer, sizeof buffer);
        EXPECT_EQ(std::string(text.printable(c.text.c_str()).data()), c.shown) << c.name << ", in report_text";
    }
}

// Characters that show nothing but turn, join or hide the text around them:
// each escaped byte by byte, as a control byte is; their neighbours kept.
TEST(printable, escapes_bidirectional_controls_and_invisible_formats)
{
    // The last rows guard the edges of the escaped ranges: U+2010 follows the mark U+200F
    // directly, U+205F comes just before U+2060, and U+061B just before U+061C. A range one too
    // wide would escape them.
    const printable_case cases[] = {
        {"right_to_left_override", "a\u202Egpj.exe", "a\\xe2\\x80\\xaegpj.exe"},
        {"left_to_right_embedding", "\u202A", "\\xe2\\x80\\xaa"},
        {"pop_directional_formatting", "\u202C", "\\xe2\\x80\\xac"},
        {"left_to_right_isolate", "\u2066", "\\xe2\\x81\\xa6"},
        {"pop_directional_isolate", "\u2069", "\\xe2\\x81\\xa9"},
        {"left_to_right_mark", "\u200E", "\\xe2\\x80\\x8e"},
        {"right_to_left_mark", "\u200F", "\\xe2\\x80\\x8f"},
        {"arabic_letter_mark", "\u061C", "\\xd8\\x9c"},
        {"zero_width_space", "\u200B", "\\xe2\\x80\\x8b"},
        {"zero_width_joiner", "\u200D", "\\xe2\\x80\\x8d"},
        {"word_joiner", "\u2060", "\\xe2\\x81\\xa0"},
        {"invisible_plus", "\u2064", "\\xe2\\x81\\xa4"},
        {"byte_order_mark", "\uFEFF", "\\xef\\xbb\\xbf"},
        {"line_separator", "\u2028", "\\xe2\\x80\\xa8"},
        {"soft_hyphen", "\u00AD", "\\xc2\\xad"},
        {"tag_letter", "\U000E0041", "\\xf3\\xa0\\x81\\x81"},
        {"hyphen_after_the_marks", "\u2010", "\u2010"},
        {"per_mille_after_the_overrides", "\u2030", "\u2030"},
        {"space_before_the_word_joiner", "\u205F", "\u205F"},
        {"arabic_semicolon_before_its_mark", "\u061B", "\u061B"},
        {"hebrew_text", "\u05E9\u05DC\u05D5\u05DD", "\u05E9\u05DC\u05D5\u05DD"},
        {"emoji_beside_the_tags", "\U0001F600", "\U0001F600"},
    };
    for (const printable_case &c : cases) {
        EXPECT_EQ(linux_layer::printable(c.text), c.shown) << c.name;
        // No row of this table holds a NUL, so each can go through c_str() whole.
        char buffer[128];
        linux_layer::report_text text(buffer, sizeof buffer);
        EXPECT_EQ(std::string(text.printable(c.text.c_str()).data()), c.shown) << c.name << ", in report_text";
    }
}

} // namespace
