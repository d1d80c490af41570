// One physical drive on the floppy controller as cf holds it, shared by the
// files of the floppy driver's read paths and its retry setting.
#pragma once

#include "drives/drive_table.h"
#include "drives/pass_result.h"

#include <bitset>
#include <cstdint>
#include <linux/fd.h>
#include <optional>
#include <string>
#include <vector>

namespace linux_layer {

constexpr int max_floppy_units = 8; // four drives on each of two controllers
constexpr int default_floppy_tries = 4; // as MS-DOS's disk driver tries a read

// What the failed tries of the last track that raw commands read named
// before a later try read it or the tries ran out.
struct track_retries {
    bool recorded = false;         // the last pass went as raw commands
    std::uint32_t track_first = 0; // the DOS sector of the track's first sector
    std::bitset<256> named;        // each failed try's sector, 0-based on the track
    bool unnamed = false;          // a failed try named none
};

struct floppy_unit {
    bool used = false;
    int number = 0;             // the drive on the controllers, 0 to 7
    std::string path;           // the node the control descriptor is (or was last) open on
    bool fixed_format = false;  // that node has a fixed format
    int control = -1;           // the ioctl-only descriptor; -1 while the driver refuses every node
    bool raw = false;           // passes go as raw controller commands
    std::string auto_path;      // the node that detects the format, where the raw commands go
    bool geometry_known = false;
    floppy_struct geometry{};   // the format detected on the auto-detecting node
    // A track that showed its format misplaced had the driver detect it
    // again, since the last pass that read: not again before one reads.
    bool format_checked = false;
    int tries = default_floppy_tries; // on the raw path
    track_retries last_retries;       // of the raw path's last track
    drive *holder = nullptr;    // the letter whose read descriptor may be open
    std::vector<std::string> nodes; // every node of the drive a letter names: the restore's way in
    bool retries_set = false;   // the driver's setting was changed and must go back
    bool restored = false;
    int restore_error = 0;      // why the setting could not be put back; 0 when it went back
    floppy_max_errors before{};
};

extern floppy_unit floppy_units[max_floppy_units];

// Opens a node of the drive for ioctls only: the driver takes settings,
// flushes and raw commands only from such a descriptor or a writable one,
// and this one can neither read nor write data.
int open_for_ioctls(const std::string &node);

// Makes `d` the letter that reads the unit, with the control descriptor on
// `node`.  Another letter's read descriptor is closed first, as the driver
// refuses a second node of a drive that is open.  0, or the DOS code of the
// failure: "Drive not ready" while another program holds another node of
// the drive (the control descriptor is then open on its old node again, and
// the next pass tries once more).
std::uint16_t take_over(floppy_unit &u, drive &d, const std::string &node);

// After the driver refused to open a node of the drive for reading (ENXIO):
// an empty drive, or on a node that detects the format, a disk whose format
// it could not learn from sector 0.
std::uint16_t empty_or_unknown(const floppy_unit &u);

// Whether the raw commands can be sent at all: a kernel built with them.
bool offers_raw_commands(int control);

// A pass as raw READ DATA commands of the letter whose node has `fixed`
// format, or, when it is null, the format the auto-detecting node learns.
// None, with nothing read, when that format is one the raw commands cannot
// read as DOS sectors: the pass then goes the driver's way.
std::optional<pass_result> raw_pass(floppy_unit &u, drive &d, const floppy_struct *fixed, std::uint32_t first,
                                    std::uint16_t count, void *buffer);

} // namespace linux_layer
