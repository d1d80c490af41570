// A helper inside the test guest: scans a drive through the drives layer's
// scan reads, as the whole-disk scan reads it, and prints each sector's
// verdict, so that the guest tests compare them with the disk's truth.
//
//   scanprobe PATH PASSES [FIRST COUNT]
//
// Prints "medium SECTORS CxHxS BLOCK", then for every pass "pass N", one
// line per sector that was not read at the first try ("failed SECTOR CODE",
// "soft SECTOR", "unknown SECTOR") and "read N"; "refused WHY" (exit 2) or
// "end not_ready|medium_changed|own_failure at SECTOR" (exit 3).  Reads a
// track at a time where the medium has tracks, else 1 MiB.
#include "drives/drive_setup.h"
#include "drives/scan_read.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *end_name(linux_layer::scan_read_end end)
{
    switch (end) {
    case linux_layer::scan_read_end::not_ready:
        return "not_ready";
    case linux_layer::scan_read_end::medium_changed:
        return "medium_changed";
    case linux_layer::scan_read_end::own_failure:
        return "own_failure";
    default:
        return "judged";
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: scanprobe PATH PASSES [FIRST COUNT]\n");
        return 2;
    }
    linux_layer::drive_settings settings;
    settings.paths[0] = argv[1];
    settings.named[0] = true;
    if (linux_layer::problem p = linux_layer::set_up_floppy_drives(settings)) {
        std::printf("refused %s\n", p.why.c_str());
        return 2;
    }
    if (linux_layer::problem p = linux_layer::install_drives(settings)) {
        std::printf("refused %s\n", p.why.c_str());
        return 2;
    }
    linux_layer::scan_opening opening = linux_layer::open_for_scan(0);
    if (opening.trouble) {
        std::printf("refused %s%s\n", opening.trouble.why.c_str(), opening.not_ready ? " (not ready)" : "");
        return 2;
    }
    const linux_layer::scan_medium &m = opening.medium;
    std::printf("medium %llu %ux%ux%u %u\n", static_cast<unsigned long long>(m.sectors), m.shape.cylinders,
                m.shape.heads, m.shape.sectors, m.block_bytes);
    long passes = std::atol(argv[2]);
    std::uint64_t first = argc == 5 ? std::strtoull(argv[3], nullptr, 10) : 0;
    std::uint64_t count = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : m.sectors;
    std::uint32_t run = m.shape.known() ? m.shape.sectors : 2048;
    void *memory = std::aligned_alloc(4096, std::size_t{run} * 512);
    std::vector<linux_layer::sector_verdict> verdict(run);
    std::vector<std::uint16_t> code(run);
    for (long pass = 0; pass < passes; ++pass) {
        std::printf("pass %ld\n", pass);
        unsigned long long first_try = 0;
        for (std::uint64_t at = first; at < first + count;) {
            // A track at a time: from `at` to the end of its track.
            std::uint64_t end = (at / run + 1) * run;
            if (end > first + count)
                end = first + count;
            auto n = static_cast<std::uint32_t>(end - at);
            linux_layer::scan_read_result r = linux_layer::scan_read(
                0, at, n, static_cast<std::uint64_t>(pass), static_cast<char *>(memory), {verdict.data(), code.data()});
            if (r.end != linux_layer::scan_read_end::judged) {
                std::printf("end %s at %llu\n", end_name(r.end), static_cast<unsigned long long>(at));
                return 3;
            }
            for (std::uint32_t i = 0; i < n; ++i) {
                unsigned long long s = at + i;
                switch (verdict[i]) {
                case linux_layer::sector_verdict::first_try:
                    ++first_try;
                    break;
                case linux_layer::sector_verdict::failed:
                    std::printf("failed %llu %u\n", s, code[i]);
                    break;
                case linux_layer::sector_verdict::soft:
                    std::printf("soft %llu\n", s);
                    break;
                case linux_layer::sector_verdict::tries_unknown:
                    std::printf("unknown %llu\n", s);
                    break;
                default:
                    std::printf("unjudged %llu\n", s);
                }
            }
            at = end;
        }
        std::printf("read %llu\n", first_try);
        std::fflush(stdout);
    }
    std::free(memory);
    return 0;
}
