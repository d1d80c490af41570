// The map of a whole-disk scan (cf --scan --map FILE): the range, the
// medium's identity, how far the passes got, and every sector's counts as
// runs of equal sectors.  A text file a user can read, grep and awk:
//
//   cf map 1
//   range: FIRST COUNT
//   drive: PATH               (bytes outside printable ASCII, space and % as %XX)
//   medium: SECTORS
//   geometry: CxHxS | none
//   serial: TEXT | none
//   sector0: 16 hex digits | none
//   passes: N | none
//   done: N
//   pass: P NEXT
//   tracks: LIST HEAD         (only with --tracks: 0,40-79 both | 0 | 1)
//   FIRST COUNT READ SOFT FAILED LAST_CODE UNKNOWN   (one line per extent)
//
// Extent lines start with a digit, and no other line does.
#pragma once

#include "drives/geometry.h"
#include "reports/track_list.h"
#include "text/problem.h"
#include "text/report_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linux_layer {

constexpr char scan_map_first_line[] = "cf map 1";

// A run of sectors with the same counts over the passes.
struct scan_extent {
    std::uint64_t first = 0, count = 0;
    std::uint64_t read = 0;    // passes that read them, soft ones included
    std::uint64_t soft = 0;    // of those, the passes that needed retries
    std::uint64_t failed = 0;  // passes they failed
    std::int32_t last_code = -1; // the DOS code of the last failure; -1 never failed (0 is a real code)
    std::uint64_t unknown = 0; // reads whose tries were unknown

    bool same_counts(const scan_extent &other) const
    {
        return read == other.read && soft == other.soft && failed == other.failed &&
               last_code == other.last_code && unknown == other.unknown;
    }
};

// What tells one medium from another.
struct scan_identity {
    std::uint64_t sectors = 0;
    geometry shape;                      // known() where the medium has tracks
    std::string serial;                  // empty: none
    std::optional<std::uint64_t> sector0; // the hash of sector 0; none where unreadable or all zeros
};

struct scan_map {
    std::uint64_t first = 0, count = 0; // the range
    std::string drive;                  // the path the scanned drive was named by; empty: none
    scan_identity medium;
    std::optional<std::uint64_t> passes; // none: no pass limit
    std::uint64_t done = 0;              // passes done
    std::uint64_t pass = 1, next = 0;    // the current pass (1-based) and its next sector
    std::optional<track_list> tracks;    // the cylinders read in turn; none: the whole range
    std::vector<scan_extent> extents;    // cover the range, in order
};

// The header lines, from "cf map 1" to "pass:" (and "tracks:"), into `text`.  No allocation:
// a signal handler saves the map with it.  A map without a drive has no
// "drive:" line.
void format_map_header(const scan_map &map, report_text &text);
// One extent's line.
void format_extent(const scan_extent &extent, report_text &text);
// The whole map as text (for tests and the report).
std::string format_map(const scan_map &map);

struct parsed_scan_map {
    scan_map map;
    problem trouble; // why the text is no map cf can use
};

// Reads a map back: refuses what is not a cf map, a newer format, a
// malformed line, and extents that overlap, leave gaps or overflow the range.
// The "drive:" line may be missing (a map cf did not write); a picture of
// such a map is refused, as cf cannot tell which disk it must keep off.
[[nodiscard]] parsed_scan_map parse_scan_map(std::string_view text);

// FNV-1a over the sector's bytes; none for a sector of zeros alone.
std::optional<std::uint64_t> sector0_hash(const char *sector, std::size_t bytes);

} // namespace linux_layer
