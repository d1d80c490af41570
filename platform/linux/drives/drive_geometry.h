// The geometry of an open drive, asked of what stands behind it.
#pragma once

#include "drives/drive_table.h"
#include "drives/geometry.h"

namespace linux_layer {

// The geometry of a drive: the format a drive on the floppy controller is
// read with (floppy.h), the standard formats by capacity for other block
// devices and by size for image files, the map of a simulated drive.  Asks
// the driver, through the drive's descriptor or, where it has none, a
// read-only one of its own; not for the hot loop.
geometry geometry_of(const drive &d);

// The geometry the drive's node names by itself, with no disk and no read:
// a fixed-format floppy node's format (/dev/fd0u720), a simulated drive's
// map; unknown for every other.  A stat of the path at most.
geometry node_geometry(const drive &d);

} // namespace linux_layer
