/*
 * Works out cylinder, head and sector of a DOS sector, and makes geometries from a medium's size
 * or from text. Nothing is kept between calls. A size that matches no format gives an empty
 * geometry, which place_of answers with no place, while text that does not parse gives none at
 * all.
 */
#include "drives/geometry.h"

#include "text/decimal.h"

namespace linux_layer {

namespace {

struct standard_format {
    unsigned long long bytes;
    geometry shape;
};

// The formats a PC floppy drive writes, by their size.
constexpr standard_format standard_formats[] = {
    {2880ull * dos::sector_bytes, {80, 2, 18, dos::sector_bytes, 1, false}}, // 1.44 MB
    {2400ull * dos::sector_bytes, {80, 2, 15, dos::sector_bytes, 1, false}}, // 1.2 MB
    {1440ull * dos::sector_bytes, {80, 2, 9, dos::sector_bytes, 1, false}},  // 720 KB
    {720ull * dos::sector_bytes, {40, 2, 9, dos::sector_bytes, 1, false}},   // 360 KB
    {1232ull * 1024, {77, 2, 8, 1024, 1, false}}, // 1.2 MB of 1024-byte sectors (PC-98)
};

} // namespace

std::optional<place> place_of(const geometry &g, std::uint32_t dos_sector)
{
    // A size of 0 tells no place; it would divide by zero.
    if (!g.known() || g.sector_bytes == 0)
        return std::nullopt;
    // Widened first, as a large sector number times 512 overflows 32 bits. With 1024-byte sectors
    // two DOS sectors share one: 17 becomes 8, which at 8 a track is track 1, head 1, sector 1.
    std::uint64_t physical = std::uint64_t{dos_sector} * dos::sector_bytes / g.sector_bytes;
    std::uint64_t track = physical / g.sectors;
    // Tracks count from 0 through both heads: on 80x2x18, sector 2879 is on track 159, and 2880
    // would need track 160.
    if (track >= std::uint64_t{g.cylinders} * g.heads)
        return std::nullopt;
    place where;
    where.cylinder = static_cast<std::uint32_t>(track / g.heads);
    where.head = static_cast<std::uint32_t>(track % g.heads);
    if (g.swapped_sides)
        where.head = g.heads - 1 - where.head;
    where.sector = static_cast<std::uint32_t>(physical % g.sectors) + g.first_sector;
    return where;
}

geometry geometry_by_size(unsigned long long bytes)
{
    // Only an exact size counts; an image one byte longer stays unknown.
    for (const standard_format &format : standard_formats)
        if (format.bytes == bytes)
            return format.shape;
    return {};
}

std::optional<geometry> parse_geometry(const std::string &text)
{
    std::size_t x1 = text.find('x');
    // A missing first x carries over as npos, so one test covers both. "80x2x18" splits at 2 and
    // 4.
    std::size_t x2 = x1 == std::string::npos ? x1 : text.find('x', x1 + 1);
    if (x2 == std::string::npos)
        return std::nullopt;
    std::optional<std::uint32_t> cylinders = parse_decimal<std::uint32_t>(text.substr(0, x1), 1, 1024);
    std::optional<std::uint32_t> heads = parse_decimal<std::uint32_t>(text.substr(x1 + 1, x2 - x1 - 1), 1, 16);
    std::optional<std::uint32_t> sectors = parse_decimal<std::uint32_t>(text.substr(x2 + 1), 1, 255);
    if (!cylinders || !heads || !sectors)
        return std::nullopt;
    // Sector size, first sector number and side order keep their defaults: 512, 1 and not swapped.
    geometry parsed;
    parsed.cylinders = *cylinders;
    parsed.heads = *heads;
    parsed.sectors = *sectors;
    return parsed;
}

} // namespace linux_layer
