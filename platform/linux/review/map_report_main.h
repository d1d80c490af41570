// cf --report MAP [--svg FILE]: a scan's map read back, told from a run log
// by its first line, and reported as text, with --svg also as a picture.
// Opens MAP read-only; writes nothing but the picture.
#pragma once

#include <cstdio>
#include <string>

namespace linux_layer {

// Whether `path` is a regular file that begins as a map does ("cf map "),
// of this format or another.
bool names_scan_map(const std::string &path);

// The exit status: 0, or 2 when the map cannot be read or the picture not
// written (one line on `err` naming the file, and nothing written).
int run_map_report(const std::string &map, const std::string *svg, std::FILE *out, std::FILE *err);

} // namespace linux_layer
