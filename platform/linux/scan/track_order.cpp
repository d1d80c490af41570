/*
 * Turns listed cylinders and heads into tracks with a first sector and a sector count.
 * tracks_refused has to accept the list first, because the other two functions use its cylinder
 * and head numbers without checking them again.
 */
#include "scan/track_order.h"

#include "scan/map_layout.h"

#include <string>

namespace linux_layer {

namespace {

listed_track track_of(const geometry &shape, std::uint32_t cylinder, std::uint32_t head)
{
    // Widened before the multiplication so the product is formed in 64 bits. With 2 heads,
    // cylinder 5 head 1 is track 11.
    std::uint64_t track = std::uint64_t{cylinder} * shape.heads + head;
    std::uint64_t first = track_start(shape, track);
    // The count is the distance to the start of the following track.
    return {cylinder, head, first, static_cast<std::uint32_t>(track_start(shape, track + 1) - first)};
}

} // namespace

problem tracks_refused(const track_list &list, const scan_medium &medium)
{
    const geometry &shape = medium.shape;
    if (!shape.known())
        return "--tracks: the medium has no tracks (its geometry is not known); scan it without --tracks";
    for (std::uint32_t cylinder : list.cylinders)
        if (cylinder >= shape.cylinders)
            return "--tracks: cylinder " + std::to_string(cylinder) + " is past the medium's last, " +
                   std::to_string(shape.cylinders - 1);
    if (list.head >= 0 && static_cast<std::uint32_t>(list.head) >= shape.heads)
        return "--head " + std::to_string(list.head) + ": the medium has only head 0";
    return {};
}

std::vector<listed_track> listed_tracks(const track_list &list, const geometry &shape)
{
    std::vector<listed_track> tracks;
    // A negative head in the list selects every head of the cylinder.
    for (std::uint32_t cylinder : list.cylinders)
        for (std::uint32_t head = 0; head < shape.heads; ++head)
            if (list.head < 0 || static_cast<std::uint32_t>(list.head) == head)
                tracks.push_back(track_of(shape, cylinder, head));
    return tracks;
}

std::optional<listed_track> neighbour_track(const track_list &list, const geometry &shape)
{
    if (list.cylinders.size() != 1 || shape.cylinders < 2)
        return std::nullopt;
    std::uint32_t cylinder = list.cylinders[0];
    std::uint32_t head = list.head < 0 ? 0 : static_cast<std::uint32_t>(list.head);
    // The next cylinder, or the one before when the listed one is last: of 80, cylinder 40 gives
    // 41 and 79 gives 78. With at least two cylinders the subtraction cannot wrap.
    return track_of(shape, cylinder + 1 < shape.cylinders ? cylinder + 1 : cylinder - 1, head);
}

} // namespace linux_layer
