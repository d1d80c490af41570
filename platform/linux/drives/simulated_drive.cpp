/*
 * Turns a "sim:" path into a fault map and plays the drive it describes. A read counts a new pass
 * and draws the fate of each sector from a hash of seed, pass, sector and fault, with no generator
 * state. judge_each repeats the draws of the current pass number and so agrees with the read
 * before it, as long as no other read comes between. The scan brings its own pass number and
 * leaves the counter alone. The constructor also builds a sorted index of the faults, with which
 * for_faults_within finds those that meet a range.
 */
#include "drives/simulated_drive.h"

#include "text/decimal.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace linux_layer {

namespace {

constexpr std::uint8_t default_bad_code = dos::data_error;
constexpr double default_weak_probability = 0.3;
constexpr std::uint8_t default_soft_tries = 3;

// A fault read from its value, or why it is none.
struct parsed_fault {
    sector_fault fault{};
    problem trouble;
};

// FIRST[-LAST][:CODE][@P]; `weak` allows the probability.
[[nodiscard]] parsed_fault parse_fault(const std::string &part, const std::string &value, bool weak)
{
    std::string rest = value;
    parsed_fault parsed;
    sector_fault &fault = parsed.fault;
    fault.code = default_bad_code;
    fault.probability = weak ? default_weak_probability : 1.0;

    if (std::size_t at = rest.find('@'); at != std::string::npos) {
        if (!weak)
            return {{}, "a probability belongs to weak sectors only in '" + part + "'"};
        switch (parse_fraction(rest.substr(at + 1), fault.probability)) {
        case fraction_fault::none:
            break;
        case fraction_fault::not_plain_decimal:
            return {{}, "probability not a plain decimal fraction in '" + part + "'"};
        case fraction_fault::outside_0_to_1:
            return {{}, "probability outside 0 to 1 in '" + part + "'"};
        }
        rest.erase(at);
    }
    if (std::size_t colon = rest.find(':'); colon != std::string::npos) {
        // The limit is far above 255 so that 300 still parses and gets the message about its size,
        // not the one about a bad number.
        std::optional<std::uint64_t> code = parse_decimal(rest.substr(colon + 1), 0, 0xFFFFFFFF);
        if (!code)
            return {{}, "bad number in '" + part + "'"};
        if (*code > 255)
            return {{}, "code above 255 in '" + part + "'"};
        fault.code = static_cast<std::uint8_t>(*code);
        rest.erase(colon);
    }
    std::size_t dash = rest.find('-');
    std::optional<std::uint64_t> first = parse_decimal(rest.substr(0, dash), 0, UINT64_MAX);
    // Without a dash the range is the one sector: "7" gives 7 to 7.
    std::optional<std::uint64_t> last =
        dash == std::string::npos ? first : parse_decimal(rest.substr(dash + 1), 0, UINT64_MAX);
    if (!first || !last)
        return {{}, "bad number in '" + part + "'"};
    // Refused here because drawn and the index take first <= last for granted. Equal ends are a
    // range of one.
    if (*last < *first)
        return {{}, "range the wrong way round in '" + part + "'"};
    fault.first = *first;
    fault.last = *last;
    return parsed;
}

} // namespace

bool is_simulated(const std::string &path) { return path.rfind(simulated_prefix, 0) == 0; }

parsed_fault_map parse_fault_map(const std::string &path)
{
    parsed_fault_map parsed;
    fault_map &map = parsed.map;
    // The caller must have checked is_simulated, as the prefix is cut off unseen. sizeof counts
    // the closing null too, hence the 1: four characters go.
    std::string keys = path.substr(sizeof simulated_prefix - 1);
    std::size_t start = 0;
    while (start < keys.size()) {
        std::size_t comma = keys.find(',', start);
        std::string part = keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Moved on before any check, so that the `continue` for an empty part, as in
        // "seed=2,,empty", still gets ahead.
        start = comma == std::string::npos ? keys.size() : comma + 1;
        if (part.empty())
            continue;
        std::size_t equals = part.find('=');
        std::string key = part.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : part.substr(equals + 1);
        bool has_value = equals != std::string::npos;

        // Checked before the value, so that a misspelt key without '=' is reported as unknown and
        // not as wanting a value.
        bool known = key == "empty" || key == "sectors" || key == "latency" || key == "seed" || key == "bad" ||
                     key == "weak" || key == "geometry" || key == "soft";
        if (!known)
            return {{}, "unknown key '" + key + "'"};
        if (key == "empty") {
            if (has_value)
                return {{}, "'empty' takes no value, in '" + part + "'"};
            map.empty = true;
        } else if (!has_value) {
            return {{}, "'" + key + "' wants a value"};
        } else if (key == "sectors") {
            std::optional<std::uint64_t> sectors = parse_decimal(value, 0, UINT64_MAX);
            if (!sectors)
                return {{}, "bad number in '" + part + "'"};
            map.sectors = *sectors;
        } else if (key == "latency") {
            std::optional<std::uint32_t> latency = parse_decimal<std::uint32_t>(value, 0, 60000);
            if (!latency)
                return {{}, "bad number in '" + part + "' (milliseconds, at most 60000)"};
            map.latency_ms = *latency;
        } else if (key == "seed") {
            std::optional<std::uint64_t> seed = parse_decimal(value, 0, UINT64_MAX);
            if (!seed)
                return {{}, "bad number in '" + part + "'"};
            map.seed = *seed;
        } else if (key == "geometry") {
            std::optional<geometry> shape = parse_geometry(value);
            if (!shape)
                return {{}, "geometry wants CYLINDERSxHEADSxSECTORS, e.g. 80x2x18, in '" + part + "'"};
            map.shape = *shape;
        } else if (key == "soft") {
            // parse_fault puts the number after ':' into the code field whatever it means:
            // "soft=5:4" comes back with code 4, which becomes the try. The probability is allowed
            // here, so a soft sector may need its retries on some passes only.
            auto [fault, trouble] = parse_fault(part, value, true);
            if (trouble)
                return {{}, trouble};
            // After ':' a soft sector names its try, not a DOS code.
            fault.tries = value.find(':') == std::string::npos ? default_soft_tries : fault.code;
            // Takes the try number out of the code field again once it has been copied to tries.
            fault.code = default_bad_code;
            // Tries count from 1, and a sector that reads at try 1 is not soft. This also refuses
            // 0.
            if (fault.tries < 2)
                return {{}, "a soft sector reads at try 2 or later, in '" + part + "'"};
            fault.soft = true;
            map.faults.push_back(fault);
        } else if (key == "bad" || key == "weak") {
            auto [fault, trouble] = parse_fault(part, value, key == "weak");
            if (trouble)
                return {{}, trouble};
            map.faults.push_back(fault);
        }
    }
    return parsed;
}

namespace {

// splitmix64's step: small, fast, and the same numbers everywhere.
std::uint64_t mix(std::uint64_t z)
{
    // The sums and products wrap at 64 bits, which unsigned arithmetic defines and the mixing
    // relies on.
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

// One draw for each seed, pass, sector and fault, not a sequence: what a
// sector does on a pass hangs neither on the sectors read before it in the
// pass nor on how far the pass reads.
double simulated_drive::draw(std::uint64_t sector, std::size_t fault, std::uint64_t pass) const
{
    // Each value is mixed before the next one is joined to it. A plain XOR of them all would give
    // pass 2, sector 3 the same draw as pass 3, sector 2.
    std::uint64_t z = mix(mix(mix(map_.seed) ^ pass) ^ sector) ^ fault;
    // The top 53 bits are what a double holds exactly. The largest result is 1 - 2^-53, so a draw
    // stays below 1, and probability 0 never fires.
    return static_cast<double>(mix(z) >> 11) * 0x1.0p-53;
}

pass_result simulated_drive::read(std::uint16_t first_sector, std::uint16_t count)
{
    if (map_.latency_ms > 0) {
        // A real drive takes its time too, a revolution or more per pass.
        timespec pass{static_cast<time_t>(map_.latency_ms / 1000),
                      static_cast<long>(map_.latency_ms % 1000) * 1000000L};
        // nanosleep writes the time left back into `pass`, so after a signal the wait goes on with
        // the rest and does not start afresh. Any other error ends it.
        while (nanosleep(&pass, &pass) != 0 && errno == EINTR) {
        }
    }
    // Counted before the draws, so the first read is pass 1, and judge_each afterwards finds the
    // number this read drew with. A read of an empty drive counts too.
    ++passes_;
    if (map_.empty)
        return {read_failure(dos::not_ready)};
    int tries = 1;
    // Counted in 32 bits: a run that ends with sector 65535 has the end 65536, which 16 bits
    // cannot hold.
    for (std::uint32_t s = first_sector; s < std::uint32_t{first_sector} + count; ++s) {
        sector_draw sector = drawn(s, passes_);
        if (sector.failure) {
            pass_result failed{read_failure(*sector.failure)};
            failed.first_failed_sector = static_cast<std::int32_t>(s);
            return failed;
        }
        // The pass tells the tries of its slowest sector: 1, 3 and 2 make 3.
        tries = std::max(tries, sector.tries);
    }
    return {{false, 0}, tells_tries() ? tries : -1};
}

// Tries are told only by a map that has sectors which need them; a failed pass tells none.
bool simulated_drive::tells_tries() const
{
    for (const sector_fault &fault : map_.faults)
        if (fault.soft)
            return true;
    return false;
}

simulated_drive::sector_draw simulated_drive::drawn(std::uint64_t sector, std::uint64_t pass) const
{
    sector_draw drawn;
    // Sectors count from 0, so with 100 sectors number 99 is the last, and 100 fails whatever the
    // faults say.
    if (sector >= map_.sectors) {
        drawn.failure = dos::sector_not_found;
        return drawn;
    }
    // Goes through the faults in the order given, because the first bad or weak one that fires
    // decides the code: "bad=5:23,bad=5:27" fails with 23. The index `f` also feeds the draw, so
    // overlapping weak faults are drawn separately.
    for (std::size_t f = 0; f < map_.faults.size(); ++f) {
        const sector_fault &fault = map_.faults[f];
        if (sector < fault.first || sector > fault.last ||
            (fault.probability < 1.0 && draw(sector, f, pass) >= fault.probability))
            continue;
        if (!fault.soft) {
            drawn.failure = fault.code;
            return drawn;
        }
        // A soft fault does not end the loop: a later bad one can still fail the sector, and of
        // several soft ones the highest try counts.
        drawn.tries = std::max<int>(drawn.tries, fault.tries);
    }
    return drawn;
}

// Neither reads nor changes passes_, so scans and reads do not shift each other's draws.
simulated_drive::scan_draw simulated_drive::drawn_in_scan(std::uint64_t sector, std::uint64_t pass) const
{
    // The scan's passes count from 1 in the draws, as --read's do after its first pass.
    sector_draw sector_drawn = drawn(sector, pass + 1);
    if (sector_drawn.failure)
        return {sector_verdict::failed, *sector_drawn.failure};
    // A sim: drive knows the tries of every sector it judges.
    return {verdict_of_read(sector_drawn.tries, 1), 0};
}

// The index holds positions in map_.faults and leaves that list unsorted, since its order decides
// which code wins and which draw a fault gets.
simulated_drive::simulated_drive(const fault_map &map) : map_(map)
{
    for (std::uint32_t f = 0; f < map_.faults.size(); ++f)
        by_first_.push_back(f);
    std::stable_sort(by_first_.begin(), by_first_.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return map_.faults[a].first < map_.faults[b].first; });
    // A running maximum, as a long early fault can outlast later ones: 0-100, 5-6 and 200-210 give
    // 100, 100, 210. It never falls, which the binary search in first_reaching needs.
    for (std::uint32_t f : by_first_)
        reach_.push_back(std::max(reach_.empty() ? 0 : reach_.back(), map_.faults[f].last));
}

std::size_t simulated_drive::first_reaching(std::uint64_t sector) const
{
    // The first place whose reach is `sector` or beyond, or the size when there is none. With
    // reaches 100, 100, 210, sector 101 gives 2. Faults from there on may still end before the
    // sector, so the caller tests each one's own end.
    return static_cast<std::size_t>(std::lower_bound(reach_.begin(), reach_.end(), sector) - reach_.begin());
}

// Call it after the read of the same run and before the next one, as it draws with the current
// passes_.
void simulated_drive::judge_each(std::uint16_t first_sector, std::uint16_t count, sector_verdicts &each) const
{
    each.begin(count);
    if (map_.empty)
        return;
    // Runs to each.count, which begin may have clipped below `count`.
    for (std::uint32_t i = 0; i < each.count; ++i) {
        sector_draw sector = drawn(first_sector + i, passes_);
        if (sector.failure) {
            each.failed(i, i + 1, *sector.failure);
            // After a failure that is not the medium's the remaining sectors stay unjudged, as in
            // the walk on a real drive.
            if (!medium_error(*sector.failure))
                return;
        } else {
            each.read(i, i + 1, verdict_of_read(tells_tries() ? sector.tries : -1, 1));
        }
    }
}

} // namespace linux_layer
