// A pass with --per-sector: the whole run read as always, and after a
// medium error the rest of it read on, so that each sector has a verdict.
#include "drives/drive_table.h"
#include "drives/read_pass.h"
#include "drives/sector_walk.h"

namespace linux_layer {

namespace {

using dos::sector_bytes;

struct walk_context {
    std::uint8_t drive_index;
};

pass_result read_again(void *context, std::uint32_t first, std::uint16_t count, char *into)
{
    auto *walk = static_cast<walk_context *>(context);
    return read_run(walk->drive_index, count, static_cast<std::uint16_t>(first), into);
}

// How many sectors one read on its own takes: a device block, which the
// plain path reads whole with direct I/O and a SCSI command names and
// reads whole (8 sectors of a 4 KiB device); one on a floppy drive.
std::uint16_t unit_of(const drive &d)
{
    if (std::holds_alternative<floppy_medium>(d.medium) || d.logical_block <= sector_bytes)
        return 1;
    return static_cast<std::uint16_t>(d.logical_block / sector_bytes);
}

// Whether a Read fault (the kernel's EIO) is the medium's refusal: an image
// file or a loop device (and a path not yet known to be anything else) has
// no disk to change, and on the floppy controller a Read fault comes only
// from the driver's own path once the change line showed no change of disk
// (floppy.cpp); a disk taken out is Drive not ready there.
bool read_fault_is_medium(const drive &d)
{
    return std::holds_alternative<image_medium>(d.medium) || std::holds_alternative<unopened_path>(d.medium) ||
           std::holds_alternative<floppy_medium>(d.medium);
}

} // namespace

pass_result read_pass(std::uint8_t drive_index, std::uint16_t count, std::uint16_t first_sector, void *buffer)
{
    pass_result result = read_run(drive_index, count, first_sector, buffer);
    if (!drives().judge_each_sector || drive_index >= drive_letters || count == 0 || count > sector_verdicts::most)
        return result;
    const drive &d = drives().drives[drive_index];
    if (!d.exists)
        return result;
    sector_verdicts &judged = result.verdicts;
    if (const auto *simulated = std::get_if<simulated_medium>(&d.medium)) {
        simulated->drive->judge_each(first_sector, count, judged);
    } else {
        judged.begin(count);
        if (!result.outcome.failed) {
            judged.read(0, count, verdict_of_read(result.tries, count));
        } else {
            walk_context context{drive_index};
            read_on({read_again, &context, read_fault_is_medium(d)}, first_sector, count, unit_of(d), result,
                    static_cast<char *>(buffer), judged);
            // Where the whole read could not name its failing sector, the walk has found it.
            for (std::uint16_t i = 0; result.first_failed_sector < 0 && i < judged.count; ++i)
                if (judged.verdict[i] == sector_verdict::failed)
                    result.first_failed_sector = first_sector + i;
        }
    }
    return result;
}

} // namespace linux_layer
