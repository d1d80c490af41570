// What --log may name, and what kind of target it is: never anything a drive
// reads, a device, a socket, a terminal or the screen's own stream.
#pragma once

#include "drives/drive_table.h"

#include <optional>
#include <string>

namespace linux_layer {

enum class log_kind { file, null_device, pipe };

struct log_target {
    log_kind kind = log_kind::file;
    bool exists = false; // a file that is not there is made when the log opens
    std::string refusal; // why the log may not go there; empty when it may
};

// Looks at `path` without making, opening or changing anything.
log_target examine_log_path(const std::string &path, const std::optional<std::string> (&drive_paths)[drive_letters]);

// The same for the descriptor the log has been opened as, in case the path
// changed in between.
log_target examine_log_descriptor(int fd, const std::optional<std::string> (&drive_paths)[drive_letters]);

} // namespace linux_layer
