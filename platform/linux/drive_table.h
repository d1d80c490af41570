// The stand-in for the DOS drives: each letter that exists maps to a path.
#pragma once

#include "simulated_drive.h"

#include <cstdint>
#include <memory>
#include <string>

namespace linux_layer {

constexpr int drive_letters = 26;

// What stands behind an open drive, found out when it is opened.
enum class medium { image_file, block_device, floppy, loop_device };

struct drive {
    bool exists = false;
    std::string path;
    int fd = -1;          // stays open between passes
    bool direct = true;   // O_DIRECT, until the file system refuses it
    medium kind = medium::image_file;
    bool scsi = false;    // reads go as SCSI commands, until the device refuses them
    bool scsi_fua = true; // READ(10) asks for the medium, not the drive's cache, until the drive refuses it
    int floppy_unit = -1; // a drive on the floppy controller: its unit (floppy.h)
    long long next_presence_check = 0; // when to look again whether the medium is still there, in ms
    bool autoclear_at_open = false;    // a loop device that was attached to be cleared at its last close
    std::unique_ptr<simulated_drive> simulated; // a "sim:" path: no device behind it
    // What the last pass cost, where the read path can tell; read by the pass counts.
    int last_tries = -1;            // tries the last pass needed (1: no retry); -1 unknown
    long long last_duration_us = -1; // the device's own time for the last pass; -1 unknown
};

struct drive_table {
    drive drives[drive_letters];
    std::uint16_t default_drive = 1; // 1-based, as DOS counts
};

// The table the platform's DOS services work on.
drive_table &drives();

// Index of a drive letter (either case), or -1.
int letter_index(char letter);

} // namespace linux_layer
