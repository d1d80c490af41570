// Writes a file whole or not at all: into a temporary file beside it, then
// renamed over it, so that a reader never sees half of it and a failure
// leaves what was there.
#pragma once

#include <string>

namespace linux_layer {

// The reason it could not, or empty.  Refuses to replace anything but a
// regular file, and the file `keep` (the log the picture is made from).
std::string replace_file(const std::string &path, const std::string &content, const std::string &keep);

} // namespace linux_layer
