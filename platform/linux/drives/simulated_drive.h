// Drives simulated by the platform layer: a medium of a given size with a map
// of sectors that always fail, sectors that fail now and then, a time per pass.
// They stand behind absolute_read like a real drive and fail the same way.
#pragma once

#include "drives/geometry.h"
#include "drives/pass_result.h"
#include "drives/sector_verdicts.h"
#include "platform/shared/dos_codes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace linux_layer {

constexpr char simulated_prefix[] = "sim:";

struct sector_fault {
    std::uint32_t first, last;
    std::uint8_t code;  // the DOS code a bad or weak sector fails with
    double probability; // 1 for a bad sector
    bool soft = false;  // reads, but only after the drive has tried again
    std::uint8_t tries = 0; // for a soft sector: the try at which it reads
};

struct fault_map {
    std::uint32_t sectors = dos::side1_sectors;
    std::vector<sector_fault> faults; // in the order given
    std::uint32_t latency_ms = 0;
    bool empty = false;
    std::uint64_t seed = 1;
    geometry shape; // named by the map; else the standard format of its size, if any
};

bool is_simulated(const std::string &path);

// Reads "sim:KEY=VALUE,...".  Returns the reason, naming the bad part, when it cannot.
std::string parse_fault_map(const std::string &path, fault_map &map);

class simulated_drive {
public:
    explicit simulated_drive(const fault_map &map) : map_(map) {}

    // One pass: success when every sector of the run reads, else the DOS
    // code of the first sector that fails, in sector order, and that
    // sector; the tries where the map has soft sectors.
    pass_result read(std::uint16_t first_sector, std::uint16_t count);

    // Each sector of the last pass's run, as that pass drew them, on past
    // medium errors to the end of the run: the map tells every sector.
    void judge_each(std::uint16_t first_sector, std::uint16_t count, sector_verdicts &each) const;

    const fault_map &map() const { return map_; }

private:
    // The draw of fault `fault` on `sector` in this pass, in [0, 1).
    double draw(std::uint32_t sector, std::size_t fault) const;
    // Whether `sector` fails in this pass, with `code`; when it reads,
    // `tries` is raised to the try it needs.
    bool fails(std::uint32_t sector, std::uint16_t &code, int &tries) const;
    bool tells_tries() const;

    fault_map map_;
    std::uint64_t passes_ = 0; // the reads so far: the pass of the draws
};

} // namespace linux_layer
