// Any bytes as a scan's map: refused with a reason, or read; a map that is
// read covers its range exactly with extents in order, and written again it
// is the same text, read the same way.
#include "reports/scan_map.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace linux_layer;
    std::string_view text(reinterpret_cast<const char *>(data), size);
    parsed_scan_map parsed = parse_scan_map(text);
    if (parsed.trouble) {
        if (parsed.trouble.why.empty() || parsed.trouble.why.size() > 200)
            std::abort();
        return 0;
    }
    const scan_map &map = parsed.map;
    std::uint64_t at = map.first;
    for (const scan_extent &extent : map.extents) {
        if (extent.first != at || extent.count == 0)
            std::abort();
        at += extent.count;
    }
    if (at != map.first + map.count || map.first + map.count > map.medium.sectors)
        std::abort();
    std::string again = format_map(map);
    parsed_scan_map reread = parse_scan_map(again);
    if (reread.trouble || format_map(reread.map) != again)
        std::abort();
    return 0;
}
