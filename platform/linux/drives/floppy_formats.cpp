/*
 * Splits a floppy node's minor number into drive and format, and turns a format into a geometry.
 * Bits 0, 1 and 7 of the minor carry the drive, bits 2 to 6 the format number, so the node
 * functions are plain arithmetic and open nothing. A number from format_number picks a row through
 * fixed_format. That row, or a format the driver detected, then goes to raw_readable or
 * geometry_of_format.
 */
#include "drives/floppy_formats.h"

#include <linux/major.h>
#include <sys/sysmacros.h>

namespace linux_layer {

namespace {

// The fields stand in the order of floppy_struct, which fixed_format fills by position. `size`
// counts 512-byte sectors of the whole disk.
struct fixed_row {
    unsigned size, sect, head, track, stretch;
    unsigned char gap, rate, spec1, fmt_gap;
};

// The driver's table of fixed formats (drivers/block/floppy.c, floppy_type),
// from number 1 on; a node's minor number names its row.
constexpr fixed_row fixed_formats[] = {
    {720, 9, 2, 40, 0, 0x2A, 0x02, 0xDF, 0x50},   //  1 360 KB PC
    {2400, 15, 2, 80, 0, 0x1B, 0x00, 0xDF, 0x54}, //  2 1.2 MB AT
    {720, 9, 1, 80, 0, 0x2A, 0x02, 0xDF, 0x50},   //  3 360 KB single-sided 3.5"
    {1440, 9, 2, 80, 0, 0x2A, 0x02, 0xDF, 0x50},  //  4 720 KB 3.5"
    {720, 9, 2, 40, 1, 0x23, 0x01, 0xDF, 0x50},   //  5 360 KB in a 1.2 MB drive
    {1440, 9, 2, 80, 0, 0x23, 0x01, 0xDF, 0x50},  //  6 720 KB in a 1.2 MB drive
    {2880, 18, 2, 80, 0, 0x1B, 0x00, 0xCF, 0x6C}, //  7 1.44 MB 3.5"
    {5760, 36, 2, 80, 0, 0x1B, 0x43, 0xAF, 0x54}, //  8 2.88 MB 3.5"
    {6240, 39, 2, 80, 0, 0x1B, 0x43, 0xAF, 0x28}, //  9 3.12 MB 3.5"
    {2880, 18, 2, 80, 0, 0x25, 0x00, 0xDF, 0x02}, // 10 1.44 MB 5.25"
    {3360, 21, 2, 80, 0, 0x1C, 0x00, 0xCF, 0x0C}, // 11 1.68 MB 3.5"
    {820, 10, 2, 41, 1, 0x25, 0x01, 0xDF, 0x2E},  // 12 410 KB 5.25"
    {1640, 10, 2, 82, 0, 0x25, 0x02, 0xDF, 0x2E}, // 13 820 KB 3.5"
    {2952, 18, 2, 82, 0, 0x25, 0x00, 0xDF, 0x02}, // 14 1.48 MB 5.25"
    {3444, 21, 2, 82, 0, 0x25, 0x00, 0xDF, 0x0C}, // 15 1.72 MB 3.5"
    {840, 10, 2, 42, 1, 0x25, 0x01, 0xDF, 0x2E},  // 16 420 KB 5.25"
    {1660, 10, 2, 83, 0, 0x25, 0x02, 0xDF, 0x2E}, // 17 830 KB 3.5"
    {2988, 18, 2, 83, 0, 0x25, 0x00, 0xDF, 0x02}, // 18 1.49 MB 5.25"
    {3486, 21, 2, 83, 0, 0x25, 0x00, 0xDF, 0x0C}, // 19 1.74 MB 3.5"
    {1760, 11, 2, 80, 0, 0x1C, 0x09, 0xCF, 0x00}, // 20 880 KB 5.25"
    {2080, 13, 2, 80, 0, 0x1C, 0x01, 0xCF, 0x00}, // 21 1.04 MB 3.5"
    {2240, 14, 2, 80, 0, 0x1C, 0x19, 0xCF, 0x00}, // 22 1.12 MB 3.5"
    {3200, 20, 2, 80, 0, 0x1C, 0x20, 0xCF, 0x2C}, // 23 1.6 MB 5.25"
    {3520, 22, 2, 80, 0, 0x1C, 0x08, 0xCF, 0x2E}, // 24 1.76 MB 3.5"
    {3840, 24, 2, 80, 0, 0x1C, 0x20, 0xCF, 0x00}, // 25 1.92 MB 3.5"
    {6400, 40, 2, 80, 0, 0x25, 0x5B, 0xCF, 0x00}, // 26 3.20 MB 3.5"
    {7040, 44, 2, 80, 0, 0x25, 0x5B, 0xCF, 0x00}, // 27 3.52 MB 3.5"
    {7680, 48, 2, 80, 0, 0x25, 0x63, 0xCF, 0x00}, // 28 3.84 MB 3.5"
    {3680, 23, 2, 80, 0, 0x1C, 0x10, 0xCF, 0x00}, // 29 1.84 MB 3.5"
    {1600, 10, 2, 80, 0, 0x25, 0x02, 0xDF, 0x2E}, // 30 800 KB 3.5"
    {3200, 20, 2, 80, 0, 0x1C, 0x00, 0xCF, 0x2C}, // 31 1.6 MB 3.5"
};

} // namespace

// Character devices number their majors separately, so the major alone would not do.
bool is_floppy(const struct stat &info) { return S_ISBLK(info.st_mode) && major(info.st_rdev) == FLOPPY_MAJOR; }

int floppy_drive_number(dev_t node)
{
    // Bit 7 moves down to bit 2: minor 157 (0x9D) gives 1 | 4, drive 5.
    unsigned m = minor(node);
    return static_cast<int>((m & 3) | ((m & 0x80) >> 5));
}

dev_t floppy_auto_node(int number)
{
    // The reverse of floppy_drive_number with the format bits left 0: drive 5 gives 1 | 128, minor
    // 129.
    return makedev(FLOPPY_MAJOR, static_cast<unsigned>((number & 3) | ((number & 4) << 5)));
}

// Going through the drive number drops the format bits: minor 157 becomes 129.
dev_t floppy_drive_node(dev_t node) { return floppy_auto_node(floppy_drive_number(node)); }

// Minor 157 gives 39 & 31 = 7; bit 7, the drive's, is masked off.
unsigned format_number(dev_t node) { return (minor(node) >> 2) & 0x1F; }

std::optional<floppy_struct> fixed_format(unsigned number)
{
    // Without the test for 0, `number - 1` would wrap around and index far outside the table.
    if (number == 0 || number > sizeof fixed_formats / sizeof fixed_formats[0])
        return std::nullopt;
    const fixed_row &row = fixed_formats[number - 1];
    return floppy_struct{row.size, row.sect, row.head, row.track, row.stretch, row.gap, row.rate, row.spec1,
                         row.fmt_gap, nullptr};
}

bool raw_readable(const floppy_struct &g)
{
    // Size code 2 means 128 << 2 = 512 bytes, the only size raw_read_track asks for. The zero
    // tests matter too, since raw_pass divides by `sect` and `head`.
    return g.sect > 0 && g.head > 0 && g.head <= 2 && g.track > 0 && FD_SIZECODE(&g) == 2 &&
           !(g.rate & FD_2M) && !(g.stretch & FD_SWAPSIDES);
}

geometry geometry_of_format(const floppy_struct &format)
{
    unsigned sector_bytes = FD_SECTSIZE(&format);
    // The empty geometry has 0 cylinders, so known() is false and place_of gives no place.
    if ((format.rate & FD_2M) || format.sect == 0 || format.head == 0 || format.track == 0)
        return {};
    unsigned long long sectors_512 =
        1ull * format.track * format.head * format.sect * (sector_bytes / dos::sector_bytes);
    // Sectors under 512 bytes make the quotient 0, by which the sector count below would be
    // divided.
    if (sector_bytes < dos::sector_bytes || sectors_512 != format.size)
        return {};
    geometry g;
    g.cylinders = format.track;
    g.heads = format.head;
    g.sectors = format.sect / (sector_bytes / dos::sector_bytes);
    g.sector_bytes = sector_bytes;
    g.first_sector = FD_SECTBASE(&format);
    g.swapped_sides = (format.stretch & FD_SWAPSIDES) != 0;
    return g;
}

} // namespace linux_layer
