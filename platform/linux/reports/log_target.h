// What --log may name, and what kind of target it is: never anything a drive
// reads, a device, a socket, a terminal or the screen's own stream, and
// never a place cf cannot tell apart from the drives (write_target.h).
#pragma once

#include "drives/disk_reach.h"
#include "drives/drive_table.h"
#include "text/problem.h"

#include <optional>
#include <string>

namespace linux_layer {

enum class log_kind { file, null_device, pipe };

struct log_target {
    log_kind kind = log_kind::file;
    bool exists = false; // a file that is not there is made when the log opens
    problem refusal;     // why the log may not go there
};

// Looks at `path` without making, opening or changing anything.
log_target examine_log_path(const std::string &path, const std::optional<std::string> (&drive_paths)[drive_letters]);

struct opened_log {
    int fd = -1; // open for appending, without blocking
    log_kind kind = log_kind::file;
    disk_reach writes; // all that its lines reach, which no drive opened again may read
    problem refusal;   // why it was not opened; the descriptor is then -1
};

// Opens the log through its folder, and judges what it opened by its
// descriptor: a new file is made there (never through a link, never over
// another file), an existing one (a file, /dev/null, a FIFO, /dev/fd/N) is
// resolved first.  A file it made for a log it then refuses, it removes.
opened_log open_log_target(const std::string &path, const std::optional<std::string> (&drive_paths)[drive_letters]);

} // namespace linux_layer
