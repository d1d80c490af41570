// The system calls that reach a disk, behind one thin seam, so that tests can
// answer for devices this machine does not have: a floppy drive, a USB floppy
// drive that speaks SCSI.
#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace linux_layer {

struct device_calls {
    int (*open)(const char *path, int flags);
    int (*close)(int fd);
    ssize_t (*pread)(int fd, void *buffer, std::size_t length, off_t offset);
    int (*ioctl)(int fd, unsigned long request, void *argument);
    int (*fstat)(int fd, struct stat *info);
    int (*stat)(const char *path, struct stat *info);
};

// The real calls, unless a test has put its own in.
extern device_calls device;
extern const device_calls real_device_calls;

} // namespace linux_layer
