#include "drives/scsi_read.h"

#include "drives/block_span.h"
#include "drives/device_calls.h"
#include "drives/pass_result.h"

#include <cerrno>
#include <cstring>
#include <scsi/sg.h>

namespace linux_layer {

namespace {

constexpr std::uint8_t read_10 = 0x28;
constexpr std::uint8_t read_16 = 0x88;
constexpr std::uint8_t force_unit_access = 0x08; // READ(10) byte 1: from the medium, not the cache
constexpr unsigned timeout_ms = 20000; // a floppy that spins up and retries takes seconds
constexpr std::uint8_t recovered_error = 0x1;
constexpr std::uint8_t medium_error_key = 0x3;
constexpr std::uint8_t illegal_request = 0x5;
constexpr std::uint8_t unit_attention = 0x6;
constexpr std::uint8_t invalid_field_in_cdb = 0x24;
constexpr std::uint8_t medium_changed = 0x28;
constexpr std::uint8_t reset_occurred = 0x29; // power on, reset, or bus device reset
constexpr std::uint8_t status_busy = 0x08;
constexpr std::uint16_t driver_timeout = 0x06;

struct sense_row {
    std::uint8_t asc;
    mapped_error mapped;
};

// The one table from additional sense code to DOS error code.
constexpr sense_row sense_table[] = {
    {0x3A, {dos::not_ready, true}},         // medium not present
    {0x04, {dos::not_ready, false}},        // logical unit not ready (spinning up)
    {0x02, {dos::seek_error, false}},       // no seek complete
    {0x11, {dos::data_error, false}},       // unrecovered read error
    {0x10, {dos::data_error, false}},       // ID CRC or ECC error
    {0x12, {dos::data_error, false}},       // address mark not found for ID field
    {0x13, {dos::data_error, false}},       // address mark not found for data field
    {0x14, {dos::sector_not_found, false}}, // recorded entity not found
    {0x21, {dos::sector_not_found, false}}, // logical block address out of range: the run reaches past the end
    {0x30, {dos::unknown_media, false}},    // cannot read medium, incompatible format
};

// The host adapter's result (the kernel's DID_ codes) tells of the way to the
// drive, not of the medium, but for one: DID_MEDIUM_ERROR, which kernels
// before 5.14 gave.  Any other means the drive is gone, stuck or not
// answering (unplugged, reset, timed out, the transport failed, a retry the
// layers below gave up), and the drive is opened again before the next pass.
constexpr std::uint16_t host_medium_error = 0x13;

struct sense_fields {
    bool valid;
    std::uint8_t key, asc;
    bool has_information = false; // the INFORMATION field is valid: for a read, the failing block
    std::uint64_t information = 0;
};

std::uint64_t big_endian(const std::uint8_t *bytes, unsigned n)
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < n; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The INFORMATION of descriptor-format sense: the information descriptor
// (type 00h, ten bytes after its header) among those from byte 8, with its
// own VALID bit; none where there is no valid one.
std::optional<std::uint64_t> information_descriptor(const std::uint8_t *sense, unsigned length)
{
    if (length < 8)
        return std::nullopt;
    unsigned end = 8u + sense[7];
    if (end > length)
        end = length;
    for (unsigned at = 8; at + 2 <= end;) {
        unsigned size = 2u + sense[at + 1];
        if (at + size > end)
            return std::nullopt;
        if (sense[at] == 0x00 && size >= 12 && (sense[at + 2] & 0x80))
            return big_endian(sense + at + 4, 8);
        at += size;
    }
    return std::nullopt;
}

sense_fields parse_sense(const std::uint8_t *sense, unsigned length)
{
    if (length < 3)
        return {false, 0, 0};
    // Fixed format (70h, 71h) or descriptor format (72h, 73h).
    bool descriptor = (sense[0] & 0x7F) >= 0x72;
    std::uint8_t key = descriptor ? sense[1] & 0x0F : sense[2] & 0x0F;
    std::uint8_t asc = descriptor ? sense[2] : (length > 12 ? sense[12] : 0);
    sense_fields fields{true, key, asc};
    if (descriptor) {
        if (std::optional<std::uint64_t> information = information_descriptor(sense, length)) {
            fields.has_information = true;
            fields.information = *information;
        }
    } else if (length >= 7 && (sense[0] & 0x80)) {
        fields.has_information = true; // VALID: bytes 3 to 6 are the INFORMATION
        fields.information = big_endian(sense + 3, 4);
    }
    return fields;
}

// The run's first sector, in the drive's own numbering, in the device
// block that the sense names as the one that failed; -1 when the sense
// names none, or one the command did not ask for (`block`, `blocks`).
std::int64_t failed_sector_of(const drive &d, const scsi_medium &target, const sense_fields &s, std::uint64_t block,
                              std::uint32_t blocks, std::uint64_t first_sector)
{
    if (!s.has_information || s.key != medium_error_key || s.information < block ||
        s.information >= std::uint64_t{block} + blocks)
        return -1;
    std::uint64_t block_start = s.information * (d.logical_block / dos::sector_bytes); // in the whole disk's sectors
    if (block_start < target.partition_start + first_sector)
        return static_cast<std::int64_t>(first_sector); // the block began before the run
    return static_cast<std::int64_t>(block_start - target.partition_start);
}

} // namespace

mapped_error map_sense(std::uint8_t sense_key, std::uint8_t asc)
{
    if (sense_key == unit_attention && asc == medium_changed)
        return {dos::not_ready, true}; // the kernel wants the device opened again
    if (sense_key == unit_attention && asc == reset_occurred)
        return {dos::not_ready, false}; // the drive was reset: this pass read nothing
    for (const sense_row &row : sense_table)
        if (row.asc == asc)
            return row.mapped;
    return {dos::general_failure, false};
}

mapped_error map_host_status(std::uint16_t host_status, std::uint16_t driver_status)
{
    if (host_status == host_medium_error)
        return {dos::data_error, false};
    if (host_status != 0 || (driver_status & 0x0F) == driver_timeout)
        return {dos::not_ready, true};
    return {dos::general_failure, false};
}

scsi_outcome scsi_read(drive &d, const scsi_medium &target, std::uint32_t first_sector, std::uint16_t count,
                       void *buffer)
{
    return scsi_read_long(d, target, first_sector, count, buffer);
}

scsi_outcome scsi_read_long(drive &d, const scsi_medium &target, std::uint64_t first_sector, std::uint32_t count,
                            void *buffer)
{
    if (target.partition_sectors && std::uint64_t{first_sector} + count > target.partition_sectors)
        return {scsi_result::failed, {dos::sector_not_found, false}}; // never the next partition's data
    int fd = target.whole_disk_fd >= 0 ? target.whole_disk_fd : d.fd;
    off_t offset = static_cast<off_t>((target.partition_start + first_sector) * dos::sector_bytes);
    std::size_t wanted = std::size_t{count} * dos::sector_bytes;
    block_span span = blocks_holding(offset, wanted, d.logical_block);
    char *into = static_cast<char *>(buffer);
    if (span.start != offset || span.bytes != wanted) {
        into = d.bounce.room(span.bytes, 4096);
        if (!into)
            return {scsi_result::failed, {dos::general_failure, false}, std::nullopt, ENOMEM};
    }
    auto block = static_cast<std::uint64_t>(span.start) / d.logical_block;
    auto blocks = static_cast<std::uint32_t>(span.bytes / d.logical_block);
    // READ(10) names 32-bit blocks and counts 16 bits of them.
    bool long_command = block + blocks > 0xFFFFFFFFull || blocks > 0xFFFF;
    for (;;) {
        std::uint8_t cdb[16] = {};
        cdb[1] = d.scsi_fua ? force_unit_access : std::uint8_t{0};
        if (long_command) {
            cdb[0] = read_16;
            for (int i = 0; i < 8; ++i)
                cdb[2 + i] = static_cast<std::uint8_t>(block >> (56 - 8 * i));
            for (int i = 0; i < 4; ++i)
                cdb[10 + i] = static_cast<std::uint8_t>(blocks >> (24 - 8 * i));
        } else {
            cdb[0] = read_10;
            for (int i = 0; i < 4; ++i)
                cdb[2 + i] = static_cast<std::uint8_t>(block >> (24 - 8 * i));
            cdb[7] = static_cast<std::uint8_t>(blocks >> 8);
            cdb[8] = static_cast<std::uint8_t>(blocks);
        }
        std::uint8_t sense[32] = {};
        sg_io_hdr_t request{};
        request.interface_id = 'S';
        request.dxfer_direction = SG_DXFER_FROM_DEV;
        request.cmd_len = long_command ? 16 : 10;
        request.cmdp = cdb;
        request.mx_sb_len = sizeof sense;
        request.sbp = sense;
        request.dxfer_len = static_cast<unsigned>(span.bytes);
        request.dxferp = into;
        request.timeout = timeout_ms;

        if (device.ioctl(fd, SG_IO, &request) != 0) {
            if (errno == ENOTTY || errno == EINVAL || errno == ENOSYS || errno == EPERM || errno == EACCES)
                return {scsi_result::refused, {}};
            int error = errno;
            return {scsi_result::failed, map_errno(error), std::nullopt, own_errno_index(error) >= 0 ? error : 0};
        }
        std::chrono::microseconds device_time = std::chrono::milliseconds(request.duration);
        sense_fields s = parse_sense(sense, request.sb_len_wr);
        if (d.scsi_fua && s.valid && s.key == illegal_request && s.asc == invalid_field_in_cdb) {
            d.scsi_fua = false; // a drive that takes no FUA: the plain READ(10) from now on
            continue;
        }
        if (request.host_status != 0 || (request.driver_status & 0x0F) == driver_timeout)
            return {scsi_result::failed, map_host_status(request.host_status, request.driver_status),
                    device_time};
        bool complete = request.resid == 0;
        bool read = (request.info & SG_INFO_OK_MASK) == SG_INFO_OK && complete && !s.valid;
        // A read the drive recovered by itself, after its own retries, is a read.
        if (read || (s.valid && s.key == recovered_error && complete)) {
            if (into != buffer)
                std::memcpy(buffer, into + (offset - span.start), wanted);
            return {scsi_result::done, {}, device_time};
        }
        if (s.valid)
            return {scsi_result::failed, map_sense(s.key, s.asc), device_time, 0,
                    failed_sector_of(d, target, s, block, blocks, first_sector),
                    s.key == unit_attention && s.asc == medium_changed};
        if (request.status == status_busy)
            return {scsi_result::failed, {dos::not_ready, false}, device_time};
        if ((request.info & SG_INFO_OK_MASK) == SG_INFO_OK)
            return {scsi_result::failed, {dos::sector_not_found, false}, device_time}; // fewer bytes than asked for
        return {scsi_result::failed, {dos::general_failure, false}, device_time};
    }
}

} // namespace linux_layer
