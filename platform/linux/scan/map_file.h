// The map file of a scan: read back to resume, and saved whole or not at
// all, into a temporary file beside it that is synced and renamed over it.
// Like the log it never lies on a disk under test: judged once, before the
// scan, and refused where cf cannot tell (write_target.h).
#pragma once

#include "reports/scan_map.h"
#include "reports/write_target.h"
#include "text/problem.h"

#include <string>
#include <vector>

namespace linux_layer {

struct map_file_contents {
    bool exists = false;
    std::string text;
    problem trouble; // why it cannot be read
};

class map_file {
public:
    map_file() = default;
    map_file(const map_file &) = delete;
    map_file &operator=(const map_file &) = delete;
    ~map_file();

    // Judges `path` and its folder against `drives`, with a trial of the
    // temporary file the saves use; the folder stays open for every save.
    [[nodiscard]] problem prepare(const std::string &path, const std::vector<drive_path> &drives);

    // What the map holds now, if it is there.
    map_file_contents read() const;

    // Saves `map`: 0, or the errno of the failure, which leaves the file as
    // it was.  Allocates nothing and may run in a signal handler.
    int save(const scan_map &map) const;

    const std::string &path() const { return path_; }

private:
    int folder_ = -1;
    std::string path_;
    char base_[256] = {};
    char temporary_[256] = {};
};

} // namespace linux_layer
