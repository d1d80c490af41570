// The tracks an alignment check reads, in the order it reads them: each
// listed cylinder in turn, its heads one after the other, so that the head
// seeks away and back between two reads of one track.
#pragma once

#include "drives/scan_types.h"
#include "reports/track_list.h"
#include "text/problem.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace linux_layer {

struct listed_track {
    std::uint32_t cylinder = 0, head = 0; // the head as the sectors number it
    std::uint64_t first = 0;              // its first sector on the medium
    std::uint32_t count = 0;              // its sectors
};

// Why `list` cannot be read on `medium`: a medium without tracks, a
// cylinder past its last, a head it lacks; nothing where it can.
problem tracks_refused(const track_list &list, const scan_medium &medium);

// The tracks of `list` on `medium` (which tracks_refused takes), in the
// order of a round.
std::vector<listed_track> listed_tracks(const track_list &list, const geometry &shape);

// With one cylinder listed, the track of a cylinder beside it, read (and
// not counted) between two rounds so that the head moves away and back;
// none where more than one is listed, or the medium has no other.
std::optional<listed_track> neighbour_track(const track_list &list, const geometry &shape);

} // namespace linux_layer
