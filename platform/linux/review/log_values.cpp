#include "review/log_values.h"

#include "review/log_bounds.h"

namespace linux_layer {

std::string quoted(const char *name) { return std::string("\"") + name + "\""; }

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

} // namespace linux_layer
