#include "reports/log_fields.h"

namespace linux_layer {

void add_first_failed_sector(report_text &text, std::int32_t sector)
{
    text.add(",\"first_failed_sector\":");
    if (sector >= 0)
        text.number(static_cast<std::uint64_t>(sector));
    else
        text.add("null");
}

void add_running_totals(report_text &text, const read_counts &c)
{
    text.add(",\"passes\":").number(c.passes).add(",\"failed\":").number(c.failed).add(",\"soft\":");
    if (c.tries_known)
        text.number(c.soft);
    else
        text.add("null");
}

} // namespace linux_layer
