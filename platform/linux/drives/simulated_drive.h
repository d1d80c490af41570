// Drives simulated by the platform layer: a medium of a given size with a map
// of sectors that always fail, sectors that fail now and then, a time per pass.
// They stand behind absolute_read like a real drive and fail the same way.
#pragma once

#include "drives/geometry.h"
#include "drives/pass_result.h"
#include "drives/sector_verdicts.h"
#include "platform/shared/dos_codes.h"
#include "text/problem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace linux_layer {

constexpr char simulated_prefix[] = "sim:";

struct sector_fault {
    std::uint64_t first, last;
    std::uint8_t code;  // the DOS code a bad or weak sector fails with
    double probability; // 1 for a bad sector
    bool soft = false;  // reads, but only after the drive has tried again
    std::uint8_t tries = 0; // for a soft sector: the try at which it reads
};

struct fault_map {
    std::uint64_t sectors = dos::side1_sectors;
    std::vector<sector_fault> faults; // in the order given
    std::uint32_t latency_ms = 0;
    bool empty = false;
    std::uint64_t seed = 1;
    geometry shape; // named by the map; else the standard format of its size, if any
};

bool is_simulated(const std::string &path);

// A "sim:" path read as a map, or why it is none.
struct parsed_fault_map {
    fault_map map;
    problem trouble; // names the bad part
};

// Reads "sim:KEY=VALUE,...".
[[nodiscard]] parsed_fault_map parse_fault_map(const std::string &path);

class simulated_drive {
public:
    explicit simulated_drive(const fault_map &map);

    // One pass: success when every sector of the run reads, else the DOS
    // code of the first sector that fails, in sector order, and that
    // sector; the tries where the map has soft sectors.
    pass_result read(std::uint16_t first_sector, std::uint16_t count);

    // Each sector of the last pass's run, as that pass drew them, on past
    // medium errors to the end of the run: the map tells every sector.
    void judge_each(std::uint16_t first_sector, std::uint16_t count, sector_verdicts &each) const;

    const fault_map &map() const { return map_; }

    // What `sector` does in the scan's pass `pass` (0-based): the draw hangs
    // on the seed, the sector and that pass alone, whatever was read before.
    struct scan_draw {
        sector_verdict verdict;
        std::uint16_t code; // of a failed sector
    };
    scan_draw drawn_in_scan(std::uint64_t sector, std::uint64_t pass) const;

    // Calls `each(from, to)` for the sectors of every fault that meets
    // [first, first + count), clipped to it; sectors outside all of them
    // read at the first try.  No allocation: a scan's read calls it.
    template <typename Each>
    void for_faults_within(std::uint64_t first, std::uint64_t count, Each each) const
    {
        // reach_ rises: the faults before `i` all end before `first`.
        std::size_t i = first_reaching(first);
        for (; i < by_first_.size() && map_.faults[by_first_[i]].first < first + count; ++i) {
            const sector_fault &fault = map_.faults[by_first_[i]];
            if (fault.last >= first)
                each(fault.first < first ? first : fault.first,
                     fault.last >= first + count ? first + count : fault.last + 1);
        }
    }

private:
    // The draw of fault `fault` on `sector` in this pass, in [0, 1).
    double draw(std::uint64_t sector, std::size_t fault, std::uint64_t pass) const;
    // What `sector` does in this pass: the DOS code it fails with, or the
    // try at which it reads.
    struct sector_draw {
        std::optional<std::uint16_t> failure;
        int tries = 1;
    };
    sector_draw drawn(std::uint64_t sector, std::uint64_t pass) const;
    bool tells_tries() const;

    std::size_t first_reaching(std::uint64_t sector) const;

    fault_map map_;
    std::vector<std::uint32_t> by_first_; // the faults by their first sector
    std::vector<std::uint64_t> reach_;    // the last sector of any of by_first_[0..i]
    std::uint64_t passes_ = 0; // the reads so far: the pass of the draws
};

} // namespace linux_layer
