// The map's save: whole or not at all.  A header that finds no room in the
// save's buffer fails the save and leaves the old map as it was.
#include "scan/map_file.h"
#include "support/host.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace linux_layer;

TEST(map_file, a_map_too_long_for_the_buffer_is_not_saved_cut_and_the_old_one_stays)
{
    scratch_dir dir;
    map_file file;
    ASSERT_EQ(file.prepare(dir / "map", {}).why, "");
    scan_map map;
    map.count = map.medium.sectors = map.next = 131072;
    map.extents.push_back({0, map.count});
    ASSERT_EQ(file.save(map), 0);
    const std::string before = read_file(dir / "map");
    ASSERT_EQ(parse_scan_map(before).trouble.why, "");

    // Every other cylinder of 65536: some 190 KB on the header's one line.
    map.tracks = track_list{};
    for (std::uint32_t c = 0; c <= track_list::most_cylinder; c += 2)
        map.tracks->cylinders.push_back(c);
    map.done = 1;
    EXPECT_EQ(file.save(map), EFBIG);
    EXPECT_EQ(read_file(dir / "map"), before);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"map"}));
}

} // namespace
