// The stand-in for the DOS drives: each letter that exists maps to a path.
#pragma once

#include "drives/simulated_drive.h"
#include "platform/platform.h"
#include "platform/shared/dos_codes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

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

// What stands behind an open drive, found out when it is opened.
enum class medium { image_file, block_device, floppy, loop_device };

struct drive {
    bool exists = false;
    std::string path;
    int fd = -1;          // stays open between passes
    bool direct = true;   // O_DIRECT, until the file system refuses it
    medium kind = medium::image_file;
    bool scsi = false;    // reads go as SCSI commands, until the device refuses them
    unsigned logical_block = dos::sector_bytes; // the device's own block: direct reads must cover whole ones
    bounce_buffer bounce;         // where runs of such a device are read, whole blocks at a time
    bool scsi_fua = true; // READ(10) asks for the medium, not the drive's cache, until the drive refuses it
    // The block device that refused SG_IO: opened again (after an EIO), it is
    // read the plain way at once, without asking sysfs and the device again.
    dev_t scsi_refused = 0;
    // A partition's SCSI commands go to its whole disk, which counts from its
    // own first sector: the disk's read-only descriptor, and where the
    // partition lies on it in 512-byte sectors.
    int whole_disk_fd = -1;
    std::uint64_t partition_start = 0;
    std::uint64_t partition_sectors = 0; // 0: a whole disk, which says itself where it ends
    int floppy_unit = -1; // a drive on the floppy controller: its unit (floppy.h)
    unsigned floppy_format = 0; // ... and the format of its node: 0 detects it, else the driver's fixed format
    long long next_presence_check = 0; // when to look again whether the medium is still there, in ms
    bool autoclear_at_open = false;    // a loop device that was attached to be cleared at its last close
    std::unique_ptr<simulated_drive> simulated; // a "sim:" path: no device behind it
    // Why a drive the user never named cannot be used (no permission on the
    // floppy node): every pass shows "Drive not ready", the launcher said
    // this on standard error, and the log's start line may carry it; empty
    // for a drive that can be read.
    std::string problem;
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
