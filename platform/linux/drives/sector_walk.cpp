#include "drives/sector_walk.h"

#include "platform/shared/dos_codes.h"

namespace linux_layer {

namespace {

using dos::sector_bytes;

// Whether the sector after a failure with `code` may still read.
bool reads_on_after(const run_reader &reader, std::uint16_t code)
{
    return medium_error(code) || (reader.read_fault_is_medium && code == dos::read_fault);
}

// Sector by sector from `from` (a run index) to the end.
void read_unit_by_unit(const run_reader &reader, std::uint16_t first, std::uint32_t from, std::uint16_t count,
                       std::uint16_t unit, char *buffer, sector_verdicts &each)
{
    std::uint32_t at = from;
    while (at < count) {
        std::uint32_t sector = first + at;
        std::uint32_t n = unit - sector % unit;
        if (n > count - at)
            n = count - at;
        pass_result r = reader.read(reader.context, sector, static_cast<std::uint16_t>(n), buffer + at * sector_bytes);
        if (!r.outcome.failed) {
            each.read(at, at + n, verdict_of_read(r.tries, n));
        } else {
            each.failed(at, at + n, r.outcome.code); // a device block reads whole or not at all
            if (!reads_on_after(reader, r.outcome.code))
                return;
        }
        at += n;
    }
}

} // namespace

void read_on(const run_reader &reader, std::uint16_t first, std::uint16_t count, std::uint16_t unit,
             const pass_result &failed, char *buffer, sector_verdicts &each)
{
    if (unit == 0)
        unit = 1;
    std::uint32_t at = 0; // the first sector of the run not yet judged
    pass_result r = failed;
    for (;;) {
        std::int64_t failing = r.first_failed_sector - std::int64_t{first};
        if (r.first_failed_sector < 0 || failing < at || failing >= count) {
            if (reads_on_after(reader, r.outcome.code))
                read_unit_by_unit(reader, first, at, count, unit, buffer, each);
            return;
        }
        // The unit that holds the failing sector, as far as it lies in the run.
        std::uint32_t sector = first + static_cast<std::uint32_t>(failing);
        std::int64_t unit_start = std::int64_t{sector - sector % unit} - first;
        auto from = static_cast<std::uint32_t>(unit_start > at ? unit_start : at);
        std::uint32_t to = static_cast<std::uint32_t>(unit_start + unit);
        if (to > count)
            to = count;
        each.read(at, from, sector_verdict::tries_unknown);
        each.failed(from, to, r.outcome.code);
        if (!reads_on_after(reader, r.outcome.code))
            return;
        at = to;
        if (at >= count)
            return;
        r = reader.read(reader.context, first + at, static_cast<std::uint16_t>(count - at), buffer + at * sector_bytes);
        if (!r.outcome.failed) {
            each.read(at, count, verdict_of_read(r.tries, count - at));
            return;
        }
    }
}

} // namespace linux_layer
