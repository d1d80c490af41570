// What a report shows of the sectors of a read where its log counts each
// sector: the weak ones, a class for each sector of the map, and the counts
// between one such line and the next for the heat map.
#pragma once

#include "review/log_reader.h"

#include <vector>

namespace linux_layer {

enum class sector_class { unread, good, soft, sometimes, often, always };

sector_class class_of(const sector_counts &counts);

// The counts of the run's sectors between two lines of the log, in sector order.
struct sector_column {
    wall_time from, to;
    std::vector<sector_counts> sectors;
};

struct sector_figures {
    std::vector<sector_counts> last;   // every sector of the run, in sector order, as the last line counts them
    std::vector<sector_counts> weak;   // failed or soft at least once; the most failing first
    std::vector<sector_column> columns;
};

// Empty figures when the log has no per-sector counts for the read.
sector_figures sector_figures_of(const continuous_read &read);

} // namespace linux_layer
