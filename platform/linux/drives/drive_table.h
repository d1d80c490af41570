// The stand-in for the DOS drives: each letter that exists maps to a path.
#pragma once

#include "drives/drive_identity.h"
#include "drives/drive_media.h"
#include "platform/platform.h"
#include "platform/shared/dos_codes.h"
#include "text/problem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <variant>

namespace linux_layer {

constexpr int drive_letters = 26;

// The disk types 0 and 1 that cf was written for, unless --disk-types names others.
constexpr disk_types classic_disk_types = {dos::side0_sectors, dos::side1_sectors};

// Aligned memory for direct reads of whole device blocks; it grows, never shrinks.
class bounce_buffer {
public:
    // Room for `bytes` at the alignment `alignment`; null when there is no memory.
    char *room(std::size_t bytes, std::size_t alignment);

private:
    struct freer {
        void operator()(char *p) const;
    };
    std::unique_ptr<char, freer> memory_;
    std::size_t size_ = 0, alignment_ = 0;
};

struct drive {
    bool exists = false;
    std::string path;
    drive_medium medium;          // and so its reader: chosen at set-up and at every open
    int fd = -1;                  // the read descriptor, kept open between passes; -1 closed
    unsigned logical_block = dos::sector_bytes; // the device's own block, learnt at each open: direct reads must cover whole ones
    // What the drive has learnt of its path, kept over every open of it:
    bool direct = true;     // O_DIRECT, until the file system refuses it
    bool scsi_fua = true;   // READ(10) asks for the medium, not the drive's cache, until the drive refuses it
    dev_t scsi_refused = 0; // the block device that refused SG_IO: opened again (after an EIO), it is
                            // read the plain way at once, without asking sysfs and the device again
    bounce_buffer bounce;   // where runs of a device of larger blocks are read, whole blocks at a time
    drive_identity identity; // what the first open found, for every open after it
    // Why a drive the user never named cannot be used (no permission on the
    // floppy node): every pass shows "Drive not ready", the launcher said
    // this on standard error, and the log's start line may carry it; none
    // for a drive that can be read.
    problem unusable;

    bool simulated() const { return std::holds_alternative<simulated_medium>(medium); }
};

struct drive_table {
    drive drives[drive_letters];
    std::uint16_t default_drive = 1; // 1-based, as DOS counts
    disk_types types = classic_disk_types; // the same for every drive, for the whole run
    bool judge_each_sector = false;        // --per-sector: a pass reads on after a medium error
};

// The table the platform's DOS services work on.
drive_table &drives();

// Index of a drive letter (either case), or -1.
int letter_index(char letter);

} // namespace linux_layer
