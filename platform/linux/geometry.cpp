/*
 * Works out the cylinder, head and sector shape of a drive's disk and names the place of a DOS
 * sector on it. geometry_of takes the shape from a simulated drive's fault map, from the floppy
 * driver's format, or from a size looked up in a table of standard formats. Where no shape is
 * found the functions return a default geometry rather than an error. place_of then turns a sector
 * number into a place, and add_run_place writes the ends of a run into a report.
 */
#include "geometry.h"

#include "device_calls.h"
#include "drive_table.h"
#include "floppy.h"
#include "report_text.h"

#include <cstdlib>
#include <fcntl.h>
#include <linux/fd.h>
#include <linux/fs.h>
#include <sys/stat.h>

namespace linux_layer {

namespace {

// The size is the product of the shape's counts: 80 * 2 * 18 * 512 is 1474560, or 2880 * 512. No
// two rows may share a size, as geometry_by_size takes the first match.
struct standard_format {
    unsigned long long bytes;
    geometry shape;
};

// The formats a PC floppy drive writes, by their size.
constexpr standard_format standard_formats[] = {
    {2880ull * 512, {80, 2, 18, 512, 1, false}}, // 1.44 MB
    {2400ull * 512, {80, 2, 15, 512, 1, false}}, // 1.2 MB
    {1440ull * 512, {80, 2, 9, 512, 1, false}},  // 720 KB
    {720ull * 512, {40, 2, 9, 512, 1, false}},   // 360 KB
    {1232ull * 1024, {77, 2, 8, 1024, 1, false}}, // 1.2 MB of 1024-byte sectors (PC-98)
};

// What the floppy driver uses for the disk in the drive; unknown for
// formats whose sectors are not all of one size in one order.
geometry floppy_geometry(int fd)
{
    floppy_struct format{};
    if (device.ioctl(fd, FDGETPRM, &format) != 0)
        return {};
    unsigned sector_bytes = FD_SECTSIZE(&format);
    if ((format.rate & FD_2M) || format.sect == 0 || format.head == 0 || format.track == 0)
        return {};
    unsigned long long sectors_512 = 1ull * format.track * format.head * format.sect * (sector_bytes / 512);
    if (sector_bytes < 512 || sectors_512 != format.size)
        return {};
    geometry g;
    g.cylinders = format.track;
    g.heads = format.head;
    g.sectors = format.sect / (sector_bytes / 512);
    g.sector_bytes = sector_bytes;
    g.first_sector = FD_SECTBASE(&format);
    g.swapped_sides = (format.stretch & FD_SWAPSIDES) != 0;
    return g;
}

bool parse_part(const std::string &text, std::uint32_t limit, std::uint32_t &value)
{
    // strtoul would take a sign or leading blanks, so the digits are checked first; five of them
    // cannot overflow. "00018" reads as 18, "000018" is refused.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long number = std::strtoul(text.c_str(), nullptr, 10);
    if (number == 0 || number > limit)
        return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

// By what stands behind the descriptor: the floppy driver's format, a block
// device's capacity, an image's size.
geometry geometry_of_descriptor(int fd)
{
    struct stat info;
    if (device.fstat(fd, &info) != 0)
        return {};
    // Before the block device case: a floppy is a block device too, but its driver knows the
    // format in use, which a size alone may not tell.
    if (is_floppy(info))
        return floppy_geometry(fd);
    if (S_ISREG(info.st_mode))
        return info.st_size < 0 ? geometry{} : geometry_by_size(static_cast<unsigned long long>(info.st_size));
    if (!S_ISBLK(info.st_mode))
        return {};
    unsigned long long bytes = 0;
    if (device.ioctl(fd, BLKGETSIZE64, &bytes) != 0)
        return {};
    return geometry_by_size(bytes);
}

} // namespace

bool place_of(const geometry &g, std::uint32_t dos_sector, place &where)
{
    if (!g.known())
        return false;
    // DOS sectors are 512 bytes; the product is 64-bit because 32 bits overflow from sector
    // 8388608. At 80x2x18 with sectors from 1, sector 2879 is track 159, remainder 17: C79 H1 S18.
    // Sector 2880 gives track 160, past the end. With 1024-byte sectors, DOS sectors 4 and 5 share
    // physical sector 2.
    std::uint64_t physical = std::uint64_t{dos_sector} * 512 / g.sector_bytes;
    std::uint64_t track = physical / g.sectors;
    if (track >= std::uint64_t{g.cylinders} * g.heads)
        return false;
    where.cylinder = static_cast<std::uint32_t>(track / g.heads);
    where.head = static_cast<std::uint32_t>(track % g.heads);
    // Mirrors the head number: with two heads, 0 becomes 1 and 1 becomes 0.
    if (g.swapped_sides)
        where.head = g.heads - 1 - where.head;
    where.sector = static_cast<std::uint32_t>(physical % g.sectors) + g.first_sector;
    return true;
}

geometry geometry_by_size(unsigned long long bytes)
{
    for (const standard_format &format : standard_formats)
        if (format.bytes == bytes)
            return format.shape;
    return {};
}

// Splits at the first two x: "80x2x18" gives 80, 2 and 18. A third x stays in the last part, which
// parse_part refuses. Other fields keep a geometry's defaults, and `g` changes only on success.
bool parse_geometry(const std::string &text, geometry &g)
{
    std::size_t x1 = text.find('x');
    std::size_t x2 = x1 == std::string::npos ? x1 : text.find('x', x1 + 1);
    if (x2 == std::string::npos)
        return false;
    geometry parsed;
    if (!parse_part(text.substr(0, x1), 1024, parsed.cylinders) ||
        !parse_part(text.substr(x1 + 1, x2 - x1 - 1), 16, parsed.heads) ||
        !parse_part(text.substr(x2 + 1), 255, parsed.sectors))
        return false;
    g = parsed;
    return true;
}

geometry geometry_of(const drive &d)
{
    if (d.simulated) {
        const fault_map &map = d.simulated->map();
        return map.shape.known() ? map.shape : geometry_by_size(std::uint64_t{map.sectors} * 512);
    }
    int fd = d.fd;
    if (fd < 0) {
        // A drive whose reads go through a descriptor of their own (the
        // floppy controller's): asked through a read-only one, which opens
        // without a disk too and moves no data.
        fd = device.open(d.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {};
    }
    geometry g = geometry_of_descriptor(fd);
    // Closes only a descriptor opened here; the drive's own stays open.
    if (fd != d.fd)
        device.close(fd);
    return g;
}

void add_place(report_text &text, const place &where)
{
    text.add('C').number(where.cylinder).add(" H").number(where.head).add(" S").number(where.sector);
}

// Both ends are placed before anything is written, so a false return leaves the text as it was. A
// count of 0 is shown as one sector. At 80x2x18, sectors 16 to 19 read "C0 H0 S17-C0 H1 S2".
bool add_run_place(report_text &text, const geometry &g, std::uint32_t first, std::uint32_t count)
{
    place from, to;
    std::uint32_t last = count > 0 ? first + count - 1 : first;
    if (!place_of(g, first, from) || !place_of(g, last, to))
        return false;
    add_place(text, from);
    if (last != first) {
        text.add('-');
        add_place(text, to);
    }
    return true;
}

} // namespace linux_layer
