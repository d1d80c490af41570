/*
 * Counts open brackets in one pass, skipping strings, and gives up at the first bracket beyond the
 * limit.
 */
#include "review/json_nesting.h"

namespace linux_layer {

bool nests_within(std::string_view json, std::size_t most)
{
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        char c = json[i];
        if (in_string) {
            if (c == '\\')
                ++i; // the escaped character, a quote among them
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > most)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closing bracket at depth 0 is ignored above, since the unsigned count would wrap
            // round to a huge depth.
            --depth;
        }
    }
    return true;
}

} // namespace linux_layer
