// The floppy driver's nodes and formats: which drive and which fixed format
// a node's number stands for, and what a format is as a geometry cf can
// place sectors on.
#pragma once

#include "drives/geometry.h"

#include <linux/fd.h>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace linux_layer {

bool is_floppy(const struct stat &info);

// The drive (0 to 7) that a floppy node belongs to.
int floppy_drive_number(dev_t node);

// The node of drive `number` that detects the format of the disk by itself.
dev_t floppy_auto_node(int number);

// The node that stands for the whole drive `node` belongs to: any of its
// fixed-format nodes gives the drive's own auto-detecting one.
dev_t floppy_drive_node(dev_t node);

// The format a floppy node's minor number names: 0 for the node that
// detects the disk's format (/dev/fd0), else the driver's fixed format of
// that number (/dev/fd0u720 is 4, /dev/fd0u1440 is 7).
unsigned format_number(dev_t node);

// The driver's fixed format `number` (1 to 31), as its table has it; none
// for 0 and numbers past the table.
std::optional<floppy_struct> fixed_format(unsigned number);

// A format the raw commands can read as DOS sectors: 512-byte sectors, one
// or two sides, in order.
bool raw_readable(const floppy_struct &format);

// The geometry of a format; unknown for formats whose sectors are not all
// of one size in one order.
geometry geometry_of_format(const floppy_struct &format);

} // namespace linux_layer
