// The one reading of numbers that every option and sim: key shares.
#include "text/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using linux_layer::fraction_fault;

// One row of the whole-number table. Rows are filled by position, so the order of the members
// matters, and a plain integer or nullopt converts to the last one.
struct whole_case {
    std::string text;
    // Both ends belong to the range: "0100" is taken as 100 in 1 to 100, while "101" and "0" are
    // refused.
    std::uint64_t least, most;
    std::optional<std::uint64_t> value; // nothing: refused
};

// A number outside the range and a text that is no number give the same result, nothing, so these
// rows cannot tell the two refusals apart.
TEST(parse_decimal, digits_only_within_the_range)
{
    // With this as the upper end only the type's own limit can refuse a number.
    // 18446744073709551616 would wrap to 0, which lies within 0 to top, so a wrapped result would
    // show up here as a value instead of nothing.
    const std::uint64_t top = UINT64_MAX;
    const whole_case cases[] = {
        {"0", 0, 10, 0},
        {"7", 1, 100, 7},
        // Leading zeros: one rule at any length.
        {"005", 1, 100, 5},
        {"0100", 1, 100, 100},
        {std::string(40, '0') + "42", 0, top, 42},
        {"18446744073709551615", 0, top, top},
        // The range, at both ends.
        {"0", 1, 100, std::nullopt},
        {"101", 1, 100, std::nullopt},
        {"0101", 1, 100, std::nullopt},
        {"65536", 1, 65535, std::nullopt},
        // Past 64 bits: refused, not wrapped.
        {"18446744073709551616", 0, top, std::nullopt},
        {"99999999999999999999999999", 0, top, std::nullopt},
        // Anything that is not decimal digits.
        {"", 0, top, std::nullopt},
        {"+5", 0, top, std::nullopt},
        {"-5", 0, top, std::nullopt},
        {" 5", 0, top, std::nullopt},
        {"5 ", 0, top, std::nullopt},
        {"5x", 0, top, std::nullopt},
        {"0x10", 0, top, std::nullopt},
        {"1e3", 0, top, std::nullopt},
        {"1.0", 0, top, std::nullopt},
        {"\xd9\xa3", 0, top, std::nullopt}, // an Arabic-Indic three
    };
    // The quotes in the message make an empty text, or a blank at either end, visible when a row
    // fails.
    for (const whole_case &c : cases)
        EXPECT_EQ(linux_layer::parse_decimal(c.text, c.least, c.most), c.value)
            << "'" << c.text << "' in " << c.least << " to " << c.most;
}

// One row of the fraction table. The form counts before the range: "-0.1" lies below 0 but is
// expected as not_plain_decimal.
struct fraction_case {
    std::string text;
    fraction_fault fault;
    // Compared exactly, so "0.30000" must give the very double of the literal 0.3. Refused rows
    // hold an unused 0.
    double value; // when taken
};

// The rounded double is not enough to judge the range: "1.0000000000000000000001" rounds to 1 and
// must still be refused.
TEST(parse_fraction, plain_decimal_from_0_to_1)
{
    const fraction_case cases[] = {
        {"0", fraction_fault::none, 0},
        {"1", fraction_fault::none, 1},
        {"0.5", fraction_fault::none, 0.5},
        {".5", fraction_fault::none, 0.5},
        {"1.", fraction_fault::none, 1},
        {"1.000", fraction_fault::none, 1},
        {"000.25", fraction_fault::none, 0.25},
        {"0.30000", fraction_fault::none, 0.3},
        // Below the smallest double: 0, not refused as out of range.
        {"0." + std::string(400, '0') + "1", fraction_fault::none, 0},

        {"1.5", fraction_fault::outside_0_to_1, 0},
        {"2", fraction_fault::outside_0_to_1, 0},
        {"0010", fraction_fault::outside_0_to_1, 0},
        {"1.0000000000000000000001", fraction_fault::outside_0_to_1, 0}, // 1 as a double
        {std::string(400, '9'), fraction_fault::outside_0_to_1, 0},      // past the largest double

        {"", fraction_fault::not_plain_decimal, 0},
        {".", fraction_fault::not_plain_decimal, 0},
        {"0.5.", fraction_fault::not_plain_decimal, 0},
        {"..5", fraction_fault::not_plain_decimal, 0},
        {" 0.5", fraction_fault::not_plain_decimal, 0},
        {"0.5 ", fraction_fault::not_plain_decimal, 0},
        {"+0.5", fraction_fault::not_plain_decimal, 0},
        {"-0.1", fraction_fault::not_plain_decimal, 0},
        {"-0", fraction_fault::not_plain_decimal, 0},
        {"0x1p-1", fraction_fault::not_plain_decimal, 0},
        {"1e-400", fraction_fault::not_plain_decimal, 0},
        {"5E-1", fraction_fault::not_plain_decimal, 0},
        {"0,5", fraction_fault::not_plain_decimal, 0},
        {"inf", fraction_fault::not_plain_decimal, 0},
        {"nan", fraction_fault::not_plain_decimal, 0},
    };
    for (const fraction_case &c : cases) {
        // No accepted text can give -1, so finding it afterwards proves the value was not written.
        // It is set anew for each row, or an earlier result could pass for this one.
        double value = -1;
        EXPECT_EQ(linux_layer::parse_fraction(c.text, value), c.fault) << "'" << c.text << "'";
        // A refused text leaves the value alone.
        EXPECT_EQ(value, c.fault == fraction_fault::none ? c.value : -1) << "'" << c.text << "'";
    }
}

} // namespace
