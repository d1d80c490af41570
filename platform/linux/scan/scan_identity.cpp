/*
 * Compares a saved map's identity with that of the medium at hand and words the first difference
 * found: size, then geometry, serial and sector 0. An empty problem means that nothing told them
 * apart.
 */
#include "scan/scan_identity.h"

#include <string>

namespace linux_layer {

namespace {

bool same_shape(const geometry &a, const geometry &b)
{
    // Two unknown geometries count as the same, a known and an unknown one as different; the
    // counts of an unknown one are not compared.
    if (!a.known() || !b.known())
        return a.known() == b.known();
    return a.cylinders == b.cylinders && a.heads == b.heads && a.sectors == b.sectors;
}

std::string shape_text(const geometry &g)
{
    return g.known() ? std::to_string(g.cylinders) + "x" + std::to_string(g.heads) + "x" + std::to_string(g.sectors)
                     : "none";
}

} // namespace

problem other_medium(const scan_map &map, const scan_identity &medium)
{
    if (map.medium.sectors != medium.sectors)
        return "made for a medium of " + std::to_string(map.medium.sectors) + " sectors, not " +
               std::to_string(medium.sectors);
    if (!same_shape(map.medium.shape, medium.shape))
        return "made for the geometry " + shape_text(map.medium.shape) + ", not " + shape_text(medium.shape);
    // A missing serial is a value like any other here: a map without one does not match a disk
    // that has one, and the message then says "none".
    if (map.medium.serial != medium.serial)
        return "made for the disk of serial " + (map.medium.serial.empty() ? "none" : map.medium.serial) +
               ", not " + (medium.serial.empty() ? "none" : medium.serial);
    // Where either side lacks this value it proves nothing, and the map is accepted on the other
    // checks.
    if (map.medium.sector0 && medium.sector0 && *map.medium.sector0 != *medium.sector0)
        return "made for another disk: its sector 0 differs";
    return {};
}

} // namespace linux_layer
