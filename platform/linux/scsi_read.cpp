#include "scsi_read.h"

#include "device_calls.h"

#include <cerrno>
#include <scsi/sg.h>

namespace linux_layer {

namespace {

constexpr std::uint8_t read_10 = 0x28;
constexpr unsigned timeout_ms = 20000; // a floppy that spins up and retries takes seconds
constexpr std::uint8_t unit_attention = 0x6;
constexpr std::uint8_t medium_changed = 0x28;

struct sense_row {
    std::uint8_t asc;
    mapped_error mapped;
};

// The one table from additional sense code to DOS error code.
constexpr sense_row sense_table[] = {
    {0x3A, {code_not_ready, true}},         // medium not present
    {0x04, {code_not_ready, false}},        // logical unit not ready (spinning up)
    {0x02, {6, false}},                     // no seek complete: Seek error
    {0x11, {code_data_error, false}},       // unrecovered read error
    {0x10, {code_data_error, false}},       // ID CRC or ECC error
    {0x12, {code_data_error, false}},       // address mark not found for ID field
    {0x13, {code_data_error, false}},       // address mark not found for data field
    {0x14, {code_sector_not_found, false}}, // recorded entity not found
    {0x21, {code_sector_not_found, false}}, // logical block address out of range: the run reaches past the end
    {0x30, {code_unknown_media, false}},    // cannot read medium, incompatible format
};

} // namespace

mapped_error map_sense(std::uint8_t sense_key, std::uint8_t asc)
{
    if (sense_key == unit_attention && asc == medium_changed)
        return {code_not_ready, true}; // the kernel wants the device opened again
    for (const sense_row &row : sense_table)
        if (row.asc == asc)
            return row.mapped;
    return {code_general_failure, false};
}

scsi_outcome scsi_read(int fd, std::uint32_t first_sector, std::uint16_t count, void *buffer)
{
    std::uint8_t cdb[10] = {read_10,
                            0,
                            static_cast<std::uint8_t>(first_sector >> 24),
                            static_cast<std::uint8_t>(first_sector >> 16),
                            static_cast<std::uint8_t>(first_sector >> 8),
                            static_cast<std::uint8_t>(first_sector),
                            0,
                            static_cast<std::uint8_t>(count >> 8),
                            static_cast<std::uint8_t>(count),
                            0};
    std::uint8_t sense[32] = {};
    sg_io_hdr_t request{};
    request.interface_id = 'S';
    request.dxfer_direction = SG_DXFER_FROM_DEV;
    request.cmd_len = sizeof cdb;
    request.cmdp = cdb;
    request.mx_sb_len = sizeof sense;
    request.sbp = sense;
    request.dxfer_len = static_cast<unsigned>(count) * 512;
    request.dxferp = buffer;
    request.timeout = timeout_ms;

    if (device.ioctl(fd, SG_IO, &request) != 0) {
        if (errno == ENOTTY || errno == EINVAL || errno == ENOSYS || errno == EPERM || errno == EACCES)
            return {scsi_result::refused, {}};
        return {scsi_result::failed, map_errno(errno)};
    }
    if ((request.info & SG_INFO_OK_MASK) == SG_INFO_OK && request.resid == 0)
        return {scsi_result::done, {}};
    if (request.sb_len_wr >= 3) {
        // Fixed format (70h, 71h) or descriptor format (72h, 73h).
        bool descriptor = (sense[0] & 0x7F) >= 0x72;
        std::uint8_t key = descriptor ? sense[1] & 0x0F : sense[2] & 0x0F;
        std::uint8_t asc = descriptor ? sense[2] : (request.sb_len_wr > 12 ? sense[12] : 0);
        return {scsi_result::failed, map_sense(key, asc)};
    }
    if ((request.info & SG_INFO_OK_MASK) == SG_INFO_OK)
        return {scsi_result::failed, {code_sector_not_found, false}}; // fewer bytes than asked for
    return {scsi_result::failed, {code_general_failure, false}};
}

} // namespace linux_layer
