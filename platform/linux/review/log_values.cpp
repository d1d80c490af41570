/*
 * Small helpers between parsed JSON and the report: they look up fields, accept only plain counts,
 * and make text fit to show.
 */
#include "review/log_values.h"

#include "review/log_bounds.h"
#include "text/printable.h"

namespace linux_layer {

std::string quoted(const char *name) { return std::string("\"") + name + "\""; }

// The pointer leads into `object`, so it must not outlive it.
const nlohmann::json *find(const nlohmann::json &object, const char *name)
{
    auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::uint64_t> as_count(const nlohmann::json &value)
{
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= log_bounds::most_count)
        return value.get<std::uint64_t>();
    return std::nullopt;
}

std::string shown_text(std::string text)
{
    auto *at = reinterpret_cast<unsigned char *>(text.data());
    for (std::size_t left = text.size(); left > 0;) {
        std::size_t n = printable_length(at, left);
        if (n == 0) {
            *at = '?';
            // Skips one byte only, so reading resumes at the next; the length never changes.
            n = 1;
        }
        at += n;
        left -= n;
    }
    return text;
}

} // namespace linux_layer
