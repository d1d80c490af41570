// Runs of sectors as FIRST, FIRST+COUNT and FIRST-LAST, in 64 bits, for any
// option that names sectors: a whole disk's numbers too.
#include "text/sector_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using linux_layer::parse_sector_range;

// Each row gives a text and two limits, the last sector that may be named and the most sectors a
// run may have, with the range expected or none for a refusal. A range that parses is compared by
// its first sector and its count. FIRST-LAST includes both ends, so its count is LAST - FIRST + 1.
TEST(sector_range, three_forms_within_their_limits)
{
    constexpr std::uint64_t top = UINT64_MAX;
    struct range_case {
        std::string text;
        std::uint64_t last, most;
        std::optional<std::uint64_t> first, count; // first none: refused
    };
    // "7-16" is 16 - 7 + 1 = 10 sectors, just the most allowed. A run from 0 to the top would
    // count 2^64, which wraps to 0 in 64 bits, so it is refused even with both limits at the top.
    const range_case cases[] = {
        {"7", 100, 10, 7, std::nullopt},
        {"7+3", 100, 10, 7, 3},
        {"7-9", 100, 10, 7, 3},
        {"7-7", 100, 10, 7, 1},
        {"5000000000-5000000099", 7814037167, 1000, 5000000000, 100}, // past 32 bits
        {"1-18446744073709551615", top, top, 1, top},
        {"0-18446744073709551615", top, top, std::nullopt, std::nullopt}, // 2^64 sectors
        {"101", 100, 10, std::nullopt, std::nullopt},
        {"7-101", 100, 10, std::nullopt, std::nullopt},
        {"7+11", 100, 10, std::nullopt, std::nullopt},
        {"7-16", 100, 10, 7, 10},
        {"7-17", 100, 10, std::nullopt, std::nullopt}, // 11 sectors
        {"9-7", 100, 10, std::nullopt, std::nullopt},
        {"", 100, 10, std::nullopt, std::nullopt},
        {"-7", 100, 10, std::nullopt, std::nullopt},
        {"7+", 100, 10, std::nullopt, std::nullopt},
        {"7-", 100, 10, std::nullopt, std::nullopt},
        {"7+-3", 100, 10, std::nullopt, std::nullopt},
        {"7-+3", 100, 10, std::nullopt, std::nullopt},
        {"7 - 9", 100, 10, std::nullopt, std::nullopt},
    };
    for (const range_case &c : cases) {
        std::optional<linux_layer::sector_range> range = parse_sector_range(c.text, c.last, c.most);
        // Past this check both sides agree, so *c.first below is read only where the row has a
        // value.
        ASSERT_EQ(range.has_value(), c.first.has_value()) << c.text;
        if (!range)
            continue;
        EXPECT_EQ(range->first, *c.first) << c.text;
        // Compared as optionals: a bare "7" must leave the count unset, while "7-7" must give 1.
        EXPECT_EQ(range->count, c.count) << c.text;
    }
}

} // namespace
