// The writes of the files cf makes whole and renames into place: the
// report's picture and the scan's map.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace linux_layer {

// Writes all `length` bytes, on after an interrupted or short write; false
// with errno set (ENOSPC where the file system took nothing more).  Safe in
// a signal handler.
bool write_whole(int fd, const char *bytes, std::size_t length);

// The mode a new file gets from open(2): 0666 less the umask.
mode_t new_file_mode();

} // namespace linux_layer
