// What an alignment check has seen of each listed track: the sectors its
// last read found, its last reads as characters, the counts of its last
// ten reads, and the DOS errors of its last read.  Fixed room a track: a
// read allocates nothing.
#pragma once

#include "drives/scan_types.h"
#include "platform/shared/dos_codes.h"
#include "scan/track_order.h"

#include <cstdint>
#include <vector>

namespace linux_layer {

// The character of one read of a track.
char read_mark(const scan_verdicts &read, std::uint32_t count);

struct track_row {
    static constexpr int history_room = 80; // the last reads as characters, as many as a row shows
    static constexpr int recent = 10;       // the reads best, worst and mean are taken over
    static constexpr int error_kinds = dos::known_codes + 1; // the known codes, then any other

    listed_track track;
    std::uint64_t reads = 0; // none yet: the row is not shown
    std::uint32_t found = 0; // by the last read
    char history[history_room] = {}; // oldest first, `shown_history` of them
    int shown_history = 0;
    std::uint32_t last_counts[recent] = {}; // a ring, `reads` of them up to recent
    std::uint32_t lost_by_error[error_kinds] = {}; // the last read's lost sectors by DOS code

    std::uint32_t best() const;
    std::uint32_t worst() const;
    double mean() const;
};

class track_rows {
public:
    explicit track_rows(const std::vector<listed_track> &tracks);

    // The read of track `index` just judged; whether its count changed
    // from its read before (never on its first).
    bool record(std::size_t index, const scan_verdicts &read);

    const std::vector<track_row> &rows() const { return rows_; }
    // The last reads' lost sectors of every track, by DOS code.
    void lost_by_error(std::uint32_t (&into)[track_row::error_kinds]) const;

private:
    std::vector<track_row> rows_;
};

} // namespace linux_layer
