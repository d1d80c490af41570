// A run of sectors as people write it: FIRST, FIRST+COUNT or FIRST-LAST,
// the one form for every option that names sectors.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace linux_layer {

struct sector_range {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> count; // none: FIRST alone, the count is the reader's own
};

// FIRST alone, FIRST+COUNT, or FIRST-LAST (LAST not below FIRST, the count
// then LAST-FIRST+1), each number plain decimal (decimal.h).  FIRST and
// LAST at most `last_sector`, COUNT at most `most_sectors`, as is the count
// of a FIRST-LAST.  Nothing for any other text.
std::optional<sector_range> parse_sector_range(std::string_view text, std::uint64_t last_sector,
                                               std::uint64_t most_sectors);

} // namespace linux_layer
