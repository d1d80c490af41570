// What a report shows of the sectors of a read where its log counts each
// sector: the weak ones, a class for each sector of the map, and the counts
// between one such line and the next for the heat map.  Gathered line by
// line: only the latest counts are kept, and the columns where asked for.
#pragma once

#include "clock/clocks.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace linux_layer {

struct sector_counts {
    std::uint32_t sector = 0;
    std::uint64_t passes = 0;
    std::uint64_t failed = 0;
    std::uint64_t soft = 0;
    std::map<std::string, std::uint64_t> texts; // failed passes by text
    std::optional<wall_time> first_failure, last_failure;
};

// The counts of the sectors of the run so far, at time `at`, after `passes`
// passes: a log of this cf lists only the sectors that ever failed or were
// soft.
struct sector_snapshot {
    wall_time at;
    std::vector<sector_counts> sectors;
    std::uint64_t passes = 0;
    // The passes that judged each sector, as runs [first, last, passes],
    // where the log tells them (format 3): a sector of none was never judged.
    struct judged_run {
        std::uint32_t first = 0, last = 0;
        std::uint64_t passes = 0;
    };
    std::optional<std::vector<judged_run>> judged;
};

// The letters of the maps mean the same everywhere: failed on every pass
// that judged it (always) or on some (sometimes); unread: judged on none.
enum class sector_class { unread, good, soft, sometimes, always };

sector_class class_of(const sector_counts &counts);

// The counts of the run's sectors between two lines of the log, in sector order.
struct sector_column {
    wall_time from, to;
    std::vector<sector_counts> sectors;
};

// The most columns a heat map of deltas keeps: past it, neighbours are
// joined in pairs, so that a week's read costs no more than a minute's.
inline constexpr std::size_t most_delta_columns = 240;

struct sector_figures {
    std::vector<sector_counts> last;   // every sector of the run, in sector order, as the last line counts them
    std::vector<sector_counts> weak;   // failed or soft at least once; the most failing first
    // The heat map's columns: from the deltas where the log has them (10 s
    // or more each), else from one heartbeat to the next.
    std::vector<sector_column> columns;
    bool columns_of_deltas = false;
    // From one heartbeat to the next, with the failures by text: the codes
    // of a delta's column are those of the heartbeat interval it lies in.
    std::vector<sector_column> heartbeat_columns;
};

// The per-sector lines of one read, as they come.
class sector_sweep {
public:
    sector_sweep(std::uint32_t first_sector, std::uint32_t last_sector, wall_time start, bool columns);
    void add(const sector_snapshot &snapshot);
    // A delta: how much each sector listed grew from `from` to `to`; a
    // sector not listed was judged on no pass between.
    void add_delta(wall_time from, wall_time to, const std::vector<sector_counts> &changed);
    // Empty figures when the log has no per-sector counts for the read.
    sector_figures figures() const;

private:
    std::uint32_t first_sector_, last_sector_;
    bool columns_;
    bool any_ = false;
    wall_time from_;
    std::vector<sector_counts> before_;
    std::vector<sector_column> kept_;
    std::vector<sector_column> deltas_;
    std::size_t deltas_per_column_ = 1, last_deltas_ = 0; // the deltas each column holds, and the last one
};

} // namespace linux_layer
