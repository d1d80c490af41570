// A file cf --report was given, read a chunk at a time: opened read-only,
// and only where it is a regular file, since opening a device can do
// things (a tape rewinds) and a pipe may never end.
#pragma once

#include "text/problem.h"

#include <functional>
#include <string>
#include <string_view>

namespace linux_layer {

// Hands each chunk of the file at `path` to `take`, in order, until the
// end or until `take` returns false.  "not a regular file" for a
// directory, a device or a pipe; else why it could not be read.
[[nodiscard]] problem read_regular_file(const std::string &path, const std::function<bool(std::string_view)> &take);

} // namespace linux_layer
