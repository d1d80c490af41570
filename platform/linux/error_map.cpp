#include "error_map.h"

#include <cerrno>

namespace linux_layer {

namespace {

struct errno_row {
    int error;
    mapped_error mapped;
};

// The one table from errno to DOS error code.
constexpr errno_row errno_table[] = {
    {ENOENT, {code_not_ready, true}},       // the image or device node is gone
    {ENOMEDIUM, {code_not_ready, true}},    // no disk in the drive
    {ENXIO, {code_not_ready, true}},        // floppy driver: no disk, or the device went away
    {ENODEV, {code_not_ready, true}},
    {ETIMEDOUT, {code_not_ready, true}},
    {ENODATA, {code_data_error, false}},    // the kernel's medium error on direct reads
    {EMEDIUMTYPE, {code_unknown_media, true}},
    {EIO, {code_read_fault, true}},         // also what some drives say after a media change
};

} // namespace

mapped_error map_errno(int error)
{
    for (const errno_row &row : errno_table)
        if (row.error == error)
            return row.mapped;
    return {code_general_failure, false};
}

} // namespace linux_layer
