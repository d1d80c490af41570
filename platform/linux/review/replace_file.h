// Writes a file whole or not at all: into a temporary file beside it, then
// renamed over it, so that a reader never sees half of it and a failure
// leaves what was there.  The file lies apart from every drive it is told
// of, as the log does (write_target.h).
#pragma once

#include "reports/write_target.h"
#include "text/problem.h"

#include <string>
#include <vector>

namespace linux_layer {

// Refuses to replace anything but a regular file, the files `keep` (the logs
// the picture is made from), and anything that lies on, or is, one of
// `drives`.  The temporary file is made through the folder with O_EXCL,
// and a refused one is removed.
[[nodiscard]] problem replace_file(const std::string &path, const std::string &content, const std::vector<std::string> &keep,
                     const std::vector<drive_path> &drives);

} // namespace linux_layer
