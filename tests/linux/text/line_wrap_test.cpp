// Lines broken between words within a width, their rest indented deeper.
#include "text/line_wrap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each table row is wrapped and the whole text that comes out is compared, newlines and indents
// included. The helper copies data() with size() into a string, since its buffer ends with the
// call. Every row uses the default indent of 4.
std::string wrapped(const std::string &lines, std::size_t width, std::size_t indent = 4)
{
    char buffer[1024];
    linux_layer::report_text out(buffer, sizeof buffer);
    linux_layer::add_wrapped(out, lines, width, indent);
    return std::string(out.data(), out.size());
}

TEST(line_wrap, breaks_between_words_and_indents_the_rest)
{
    struct wrap_case {
        const char *name;
        std::string lines;
        std::size_t width;
        std::string gives;
    };
    // The added indent comes on top of the line's own: 3 blanks plus 4 give the 7 before "of 30
    // passes". It counts towards the width too: the long word gives 10 letters first, then only 6
    // beside 4 blanks.
    const wrap_case cases[] = {
        {"fits", "one two\nthree\n", 7, "one two\nthree\n"},
        {"at_the_last_blank_that_fits", "aaa bbb ccc ddd\n", 11, "aaa bbb ccc\n    ddd\n"},
        {"a_time_stays_whole", "failures from 13:13:04 to 13:14:00\n", 20,
         "failures from\n    13:13:04 to\n    13:14:00\n"},
        {"deeper_than_its_own_indent", "   sector 42 soft 4 of 30 passes\n", 20,
         "   sector 42 soft 4\n       of 30 passes\n"},
        {"blanks_at_the_break_dropped", "aaaa     bbbb\n", 10, "aaaa\n    bbbb\n"},
        {"a_word_too_long_is_cut", "abcdefghijklmnopqrst\n", 10, "abcdefghij\n    klmnop\n    qrst\n"},
        {"no_newline_at_the_end", "aaaaaa bbbbbb", 10, "aaaaaa\n    bbbbbb"},
        {"too_narrow_to_indent", "aaa bbb\n", 5, "aaa\nbbb\n"},
        {"empty_lines_kept", "\n\n", 5, "\n\n"},
        {"exactly_the_width", "aaaa bbbb\n", 9, "aaaa bbbb\n"},
    };
    for (const wrap_case &c : cases)
        EXPECT_EQ(wrapped(c.lines, c.width), c.gives) << c.name;
}

} // namespace
