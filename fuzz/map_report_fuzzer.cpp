// Any bytes as a scan's map read back by cf --report: a map cf reads is
// reported as text and drawn, whatever its range and counts claim, without
// a crash, an allocation of what it claims, or a picture cut short.
#include "reports/scan_map.h"
#include "review/map_picture.h"
#include "review/map_report.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace linux_layer;
    parsed_scan_map parsed = parse_scan_map(std::string_view(reinterpret_cast<const char *>(data), size));
    if (parsed.trouble)
        return 0;
    std::string text = map_report(parsed.map, "fuzz.map");
    if (text.find("Sectors by verdict:\n") == std::string::npos)
        std::abort();
    std::string svg = map_picture(parsed.map, "fuzz.map");
    if (!svg.starts_with("<?xml") || !svg.ends_with("</svg>\n"))
        std::abort();
    return 0;
}
