// The built-in floppy controller's driver (/dev/fd0, /dev/fd1).
#pragma once

#include <string>
#include <sys/stat.h>

namespace linux_layer {

bool is_floppy(const struct stat &info);

// The driver answers a read of a sector it holds in its track buffer without
// touching the disk; this empties it, so that the next pass reads the medium.
void flush_track_buffer(int fd);

// Sets how often the driver tries a read before it reports the error, for the
// floppy drive at `path`, and remembers the old setting for restore_retries.
// A path that is no floppy drive is left alone.  Returns the reason when the
// driver refuses.
std::string set_retries(const std::string &path, int tries);

// Puts back every setting that set_retries changed; safe in a signal handler.
void restore_retries();

} // namespace linux_layer
