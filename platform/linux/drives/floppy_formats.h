// The floppy driver's formats: the fixed format each of a drive's nodes
// stands for, and what a format is as a geometry cf can place sectors on.
#pragma once

#include "drives/geometry.h"

#include <linux/fd.h>
#include <optional>
#include <sys/types.h>

namespace linux_layer {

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
