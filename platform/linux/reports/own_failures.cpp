#include "reports/own_failures.h"

#include <cstring>

namespace linux_layer {

report_text &add_own_failure(report_text &text, int own_errno)
{
    text.add("cf could not read: ");
    const char *why = strerrordesc_np(own_errno);
    if (!why || !*why)
        return text.add("error ").number(static_cast<std::uint64_t>(own_errno));
    // In the middle of a sentence: "Too many open files" starts small.
    char first = why[0] >= 'A' && why[0] <= 'Z' ? static_cast<char>(why[0] - 'A' + 'a') : why[0];
    return text.add(first).add(why + 1);
}

const char *own_failure_name(int own_errno)
{
    const char *name = strerrorname_np(own_errno);
    return name ? name : "";
}

} // namespace linux_layer
