// The numeric entry both platforms share: a typed line to a 16-bit value.
#include "platform/shared/number_entry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds typed lines to parse_number and checks both its result and the value it writes. A line
// that starts with a number, after optional blanks and one plus sign, converts and is held at
// 65535; other lines must leave the caller's value alone.
struct number_case {
    const char *name;
    const char *line;
    bool converted;
    std::uint16_t value;
};

class number_entry : public testing::TestWithParam<number_case> {};

TEST_P(number_entry, converts_like_percent_u_with_saturation)
{
    // No row expects this number, so a write on failure, or a missing write on success, shows up.
    std::uint16_t value = 4321;
    std::string line = GetParam().line;
    EXPECT_EQ(parse_number(line.data(), line.size(), value), GetParam().converted) << line;
    // For "-5" the value must still be 4321, not 0 or a wrapped 65531.
    EXPECT_EQ(value, GetParam().converted ? GetParam().value : 4321) << line;
}

// 65536 must give 65535 and not wrap to 0. The rows with many zeros show that the size of the
// number decides, not the count of its digits.
INSTANTIATE_TEST_SUITE_P(
    cases, number_entry,
    testing::Values(number_case{"plain", "100", true, 100}, number_case{"zero", "0", true, 0},
                    number_case{"blanks_and_tab_before", "  \t42", true, 42}, number_case{"plus_sign", "+7", true, 7},
                    number_case{"text_after_number", "12abc 34", true, 12},
                    number_case{"largest", "65535", true, 65535}, number_case{"one_above_largest", "65536", true, 65535},
                    number_case{"twenty_digits", "99999999999999999999", true, 65535},
                    number_case{"leading_zeros", "000000000000000000001", true, 1},
                    number_case{"empty_line", "", false, 0},
                    // However far into a long line the number begins.
                    number_case{"forty_blanks_before", "                                        5", true, 5},
                    number_case{"forty_two_zeros_before", "0000000000000000000000000000000000000000007", true, 7},
                    number_case{"blank_after_plus", "+ 5", false, 0}, number_case{"only_blanks", "   ", false, 0},
                    number_case{"letters", "abc", false, 0}, number_case{"minus_sign", "-5", false, 0},
                    number_case{"plus_alone", "+", false, 0}, number_case{"plus_then_minus", "+-1", false, 0}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
