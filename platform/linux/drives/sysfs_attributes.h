// What sysfs tells of a block device, by its device number: whether it is a
// partition and where it lies, what it is built on, the kernel's name for
// it.  Attributes are read through the device-call seam, so that tests can
// answer for disks this machine does not have; the folders that list
// devices are read as they stand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace linux_layer::sysfs {

// A device as its uevent names it: "MAJOR=8", "MINOR=16", "DEVNAME=sdb".
struct device_event {
    std::optional<dev_t> number; // where MAJOR and MINOR are both there and well formed
    std::string name;            // its node under /dev, "" where not told
};

// Whether sysfs has the device's folder: it is mounted, and the device is a block device.
bool has_device(dev_t number);

bool is_partition(dev_t number);

// Where a partition begins on its whole disk, and any device's size, in 512-byte sectors.
std::optional<std::uint64_t> start(dev_t number);
std::optional<std::uint64_t> size(dev_t number);

// The whole disk that the partition `number` is part of.
std::optional<dev_t> whole_disk(dev_t number);

std::optional<device_event> event_of(dev_t number);
std::optional<device_event> whole_disk_event(dev_t partition);

// The devices that a device-mapper, md or LVM volume is built on.
std::vector<dev_t> slaves(dev_t number);

// The disk's world-wide name or serial number, as the device tells it
// (wwid, a USB device's serial, the serial page of its SCSI inquiry); ""
// where sysfs gives none.  A partition's is its whole disk's.
std::string serial(dev_t number);

// The backing file of the loop device `number`, as the loop driver names it; "" where none.
std::string loop_backing_file(dev_t number);

// The devices of each btrfs file system.
std::vector<std::vector<dev_t>> btrfs_file_systems();

// A device number as the kernel writes it, in a "dev" attribute and in the
// mount table: "7:3", with or without the attribute's newline.
std::optional<dev_t> device_number_in(std::string_view text);

} // namespace linux_layer::sysfs
