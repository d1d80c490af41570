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

} // namespace linux_layer
