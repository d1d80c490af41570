// The places and the worst regions of a map: a disk that failed whole is
// ranked in bounded memory, and the regions at a run's edges keep their
// own counts.
#include "reports/map_regions.h"
#include "scan/scan_summary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

using namespace linux_layer;

// A map of `sectors` whose extents are given as (count, failed passes), two passes in all.
scan_map map_of(std::uint64_t sectors, std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> runs)
{
    scan_map map;
    map.count = map.medium.sectors = map.next = sectors;
    map.done = 2;
    map.pass = 3;
    std::uint64_t at = 0;
    for (auto [count, failed] : runs) {
        map.extents.push_back({at, count, 2 - failed, 0, failed, failed ? 4 : -1, 0});
        at += count;
    }
    return map;
}

bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// The address space in use now, in bytes.
std::uint64_t address_space_in_use()
{
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (statm == nullptr || std::fscanf(statm, "%llu", &pages) != 1)
        std::abort();
    std::fclose(statm);
    return pages * 4096;
}

TEST(map_regions, a_whole_failed_two_terabyte_disk_is_summarised_in_bounded_memory)
{
    if (sanitized())
        GTEST_SKIP() << "the sanitizer's shadow memory defeats an address space limit";
    // 2 TB of 512-byte sectors, every one failed on both passes: a region
    // each would take some 370 MB.
    scan_map map = map_of(4'000'000'000ull, {{4'000'000'000ull, 2}});
    EXPECT_EXIT(
        {
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = address_space_in_use() + (64u << 20);
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                std::_Exit(3);
            std::string text = scan_summary(map, 'C', "/dev/sdz");
            std::_Exit(text.find("cf:   0+2048: 2048 failed every pass, 4096 failed reads, 0 soft\n") !=
                               std::string::npos
                           ? 0
                           : 4);
        },
        testing::ExitedWithCode(0), "");
}

TEST(map_regions, the_regions_at_a_runs_edges_keep_their_own_counts)
{
    // A dead run from sector 1000 to 2047 + 4096 + 100: a partial region
    // either side of two whole ones; the partial last one (100 sectors)
    // ranks below the whole ones, the partial first one (1048) between.
    scan_map map = map_of(20480, {{1000, 0}, {1048 + 4096 + 100, 2}, {20480 - 6244, 0}});
    std::vector<map_region> worst = worst_regions_of(map, 3);
    ASSERT_EQ(worst.size(), 3u);
    EXPECT_EQ(worst[0].first, 2048u);
    EXPECT_EQ(worst[0].failed_every_pass, 2048u);
    EXPECT_EQ(worst[1].first, 4096u);
    EXPECT_EQ(worst[2].first, 0u);
    EXPECT_EQ(worst[2].failed_every_pass, 1048u);
    EXPECT_EQ(worst_regions_of(map, 10).back().failed_every_pass, 100u);
}

TEST(map_regions, places_count_sectors_from_the_geometrys_first_and_stop_at_its_last_cylinder)
{
    geometry shape;
    shape.cylinders = 80;
    shape.heads = 2;
    shape.sectors = 18;
    EXPECT_EQ(place_text(shape, 0), "C0 H0 S1");
    EXPECT_EQ(place_text(shape, 18 * 3 + 10), "C1 H1 S11");
    EXPECT_EQ(track_text(shape, 2879), "C79 H1");
    EXPECT_EQ(place_text(shape, 2880), "");
    shape.first_sector = 0;
    EXPECT_EQ(place_text(shape, 0), "C0 H0 S0");
    // A map whose range outruns its geometry has no tracks at all.
    scan_map map = map_of(3000, {{3000, 0}});
    map.medium.shape = shape;
    EXPECT_FALSE(map_has_tracks(map));
    EXPECT_EQ(place_text(map, 0), "");
}

} // namespace
