/*
 * Answers a scan from a simulated drive's fault map, with no device behind it. A read waits out
 * the latency, marks the whole run good, then overwrites the sectors past the medium's end and
 * last those in fault ranges, so the order of these steps decides which verdict stands.
 */
#include "drives/scan_media.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace linux_layer {

namespace {

// A drive takes its time: one read command, one latency.
void wait_latency(std::uint32_t latency_ms)
{
    if (latency_ms == 0)
        return;
    // Split because tv_nsec must stay below one billion: 1500 ms becomes 1 s and 500000000 ns.
    timespec left{static_cast<time_t>(latency_ms / 1000), static_cast<long>(latency_ms % 1000) * 1000000L};
    // An interrupted sleep leaves the remaining time in `left`, so a signal neither shortens the
    // wait nor starts it over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace

scan_opening open_simulated_for_scan(drive &d)
{
    const fault_map &map = std::get<simulated_medium>(d.medium).drive->map();
    scan_opening opening;
    if (map.empty) {
        opening.not_ready = true;
        opening.trouble = "no disk in the drive";
        return opening;
    }
    opening.medium.sectors = map.sectors;
    opening.medium.shape = map.shape;
    return opening;
}

scan_read_result scan_read_simulated(drive &d, std::uint64_t first, std::uint32_t count, std::uint64_t pass,
                                     char *buffer, scan_verdicts into)
{
    const simulated_drive &sim = *std::get<simulated_medium>(d.medium).drive;
    wait_latency(sim.map().latency_ms);
    if (sim.map().empty)
        return {scan_read_end::not_ready, 0};
    // No data behind a sim: drive; sector 0 reads as zeros, which names no medium.
    if (first == 0 && count > 0)
        std::memset(buffer, 0, dos::sector_bytes);
    // The length is in bytes, so this relies on sector_verdict being one byte wide.
    std::memset(into.verdict, static_cast<int>(sector_verdict::first_try), count);
    std::memset(into.code, 0, count * sizeof *into.code);
    // Beyond the medium the map tells every sector too: Sector not found.
    if (first + count > sim.map().sectors)
        for (std::uint64_t s = first < sim.map().sectors ? sim.map().sectors : first; s < first + count; ++s) {
            // Verdicts are indexed from the run's start: with 2880 sectors, a read of 20 from 2870
            // fails indexes 10 to 19.
            into.verdict[s - first] = sector_verdict::failed;
            into.code[s - first] = dos::sector_not_found;
        }
    sim.for_faults_within(first, count, [&](std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t s = from; s < to; ++s) {
            simulated_drive::scan_draw drawn = sim.drawn_in_scan(s, pass);
            into.verdict[s - first] = drawn.verdict;
            into.code[s - first] = drawn.code;
        }
    });
    return {};
}

} // namespace linux_layer
