// A map's medium against the one in the drive: size, geometry, serial and
// sector 0 each tell them apart; a sector 0 unread on either side does not.
#include "scan/scan_identity.h"

#include <gtest/gtest.h>

namespace {

using namespace linux_layer;

scan_identity floppy(std::optional<std::uint64_t> sector0 = std::nullopt, std::string serial = "")
{
    geometry g;
    g.cylinders = 80;
    g.heads = 2;
    g.sectors = 18;
    return {2880, g, std::move(serial), sector0};
}

TEST(scan_identity, tells_media_apart_by_each_part)
{
    scan_map map;
    map.medium = floppy(0x1234, "SN1");
    EXPECT_EQ(other_medium(map, floppy(0x1234, "SN1")).why, "");
    // Sector 0 unreadable now, or then: compared by the rest.
    EXPECT_EQ(other_medium(map, floppy(std::nullopt, "SN1")).why, "");
    EXPECT_EQ(other_medium(map, floppy(0x1235, "SN1")).why, "made for another disk: its sector 0 differs");
    EXPECT_EQ(other_medium(map, floppy(0x1234, "SN2")).why, "made for the disk of serial SN1, not SN2");
    EXPECT_EQ(other_medium(map, floppy(0x1234)).why, "made for the disk of serial SN1, not none");
    scan_identity bigger = floppy(0x1234, "SN1");
    bigger.sectors = 2881;
    EXPECT_EQ(other_medium(map, bigger).why, "made for a medium of 2880 sectors, not 2881");
    scan_identity trackless = floppy(0x1234, "SN1");
    trackless.shape = geometry{};
    EXPECT_EQ(other_medium(map, trackless).why, "made for the geometry 80x2x18, not none");
    scan_identity other_heads = floppy(0x1234, "SN1");
    other_heads.shape.heads = 1;
    other_heads.shape.cylinders = 160;
    EXPECT_EQ(other_medium(map, other_heads).why, "made for the geometry 80x2x18, not 160x1x18");
}

} // namespace
