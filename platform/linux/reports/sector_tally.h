// The counts of each sector of a continuous read's run, with --per-sector:
// fixed memory for the longest run, counted without allocation.  The
// summary, the log and the status line read the same fields.
#pragma once

#include "clock/clocks.h"
#include "drives/sector_verdicts.h"

#include <cstdint>
#include <optional>

namespace linux_layer {

struct sector_record {
    static constexpr int code_slots = 4; // the codes one sector fails with: a few at most

    std::uint64_t passes = 0;        // passes that judged the sector
    std::uint64_t failed = 0;
    std::uint64_t soft = 0;
    std::uint64_t tries_unknown = 0; // read, tries not told for the sector
    std::optional<monotonic_time> first_failure; // the end of the pass
    std::optional<monotonic_time> last_failure;
    std::uint8_t last_code = 0;      // low byte, as the screen shows it
    std::uint8_t code[code_slots] = {};
    std::uint64_t code_passes[code_slots] = {}; // 0: the slot is free
    std::uint64_t other_codes = 0;   // failures with a code past the slots

    bool ever_weak() const { return failed > 0 || soft > 0; }
    // The code it failed with most often; its first slot on a tie.
    std::uint8_t commonest_code() const;
};

class sector_tally {
public:
    // Counts one pass's verdicts, from a pass that ended at `end`.
    void count(const sector_verdicts &pass, monotonic_time end);

    bool judging() const { return count_ > 0; } // some pass judged its sectors
    std::uint16_t sectors() const { return count_; }
    const sector_record &at(std::uint16_t index) const { return sectors_[index]; }

    // The sectors that the latest pass read.
    std::uint16_t read_last_pass() const { return read_last_; }

    // The passes on which some sector was soft, whatever the pass as a whole told.
    std::uint64_t soft_passes() const { return soft_passes_; }

    // The index of the sector that failed the largest share of its passes
    // (then the most soft), the earlier on a tie; -1 while none failed or was soft.
    int worst() const;

    // The indexes of the sectors that ever failed or were soft, worst
    // first, into `order`; returns how many.
    std::uint16_t weak_sectors(std::uint16_t (&order)[sector_verdicts::most]) const;

private:
    sector_record sectors_[sector_verdicts::most];
    std::uint16_t count_ = 0;
    std::uint16_t read_last_ = 0;
    std::uint64_t soft_passes_ = 0;
};

// Whether sector `a` is worse than `b`: a larger failed share, then a larger soft share.
bool worse(const sector_record &a, const sector_record &b);

} // namespace linux_layer
