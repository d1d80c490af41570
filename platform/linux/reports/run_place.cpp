/*
 * Writes a run of sectors in words and, where the geometry gives a place for both its ends, as one
 * place or a pair.
 */
#include "reports/run_place.h"

namespace linux_layer {

void add_run_sectors(report_text &text, std::uint32_t first, std::uint32_t count)
{
    if (count == 0)
        text.add("no sectors, from sector ").number(first);
    else if (count == 1)
        text.add("sector ").number(first);
    else
        text.add("sectors ").number(first).add('-').number(first + count - 1);
}

void add_place(report_text &text, const place &where)
{
    text.add('C').number(where.cylinder).add(" H").number(where.head).add(" S").number(where.sector);
}

bool add_run_place(report_text &text, const geometry &g, std::uint32_t first, std::uint32_t count)
{
    // An empty run ends at `first` itself, since first + count - 1 would wrap for sector 0.
    std::uint32_t last = count > 0 ? first + count - 1 : first;
    std::optional<place> from = place_of(g, first), to = place_of(g, last);
    // Both ends are looked up before anything is added, so a false return leaves `text` untouched.
    if (!from || !to)
        return false;
    add_place(text, *from);
    if (last != first) {
        text.add('-');
        add_place(text, *to);
    }
    return true;
}

} // namespace linux_layer
