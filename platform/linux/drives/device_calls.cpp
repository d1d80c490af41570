/*
 * Fills the table of system calls with the real ones; small wrappers give the variadic open and
 * ioctl the fixed signatures that its function pointers need.
 */
#include "drives/device_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace linux_layer {

namespace {

int real_open(const char *path, int flags) { return ::open(path, flags); }
int real_ioctl(int fd, unsigned long request, void *argument) { return ::ioctl(fd, request, argument); }
int real_stat(const char *path, struct stat *info) { return ::stat(path, info); }

} // namespace

const device_calls real_device_calls = {real_open, ::close, ::pread, real_ioctl, ::fstat, real_stat};
device_calls device = real_device_calls;

} // namespace linux_layer
