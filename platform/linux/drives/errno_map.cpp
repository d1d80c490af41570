#include "drives/errno_map.h"

#include <cerrno>

namespace linux_layer {

namespace {

struct errno_row {
    int error;
    mapped_error mapped;
};

// The one table from errno to DOS error code.
constexpr errno_row errno_table[] = {
    {ENOENT, {dos::not_ready, true}},       // the image or device node is gone
    {ENOMEDIUM, {dos::not_ready, true}},    // no disk in the drive
    {ENXIO, {dos::not_ready, true}},        // floppy driver: no disk, or the device went away
    {ENODEV, {dos::not_ready, true}},
    {ETIMEDOUT, {dos::not_ready, true}},
    {EBUSY, {dos::not_ready, true}},        // floppy driver: another program holds another node of the drive
    {ENODATA, {dos::data_error, false}},    // the kernel's medium error on direct reads
    {EMEDIUMTYPE, {dos::unknown_media, true}},
    {EIO, {dos::read_fault, true}},         // also what some drives say after a media change
};

} // namespace

mapped_error map_errno(int error)
{
    for (const errno_row &row : errno_table)
        if (row.error == error)
            return row.mapped;
    return {dos::general_failure, false};
}

} // namespace linux_layer
