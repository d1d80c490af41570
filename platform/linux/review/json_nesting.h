// How deep a text of JSON nests its arrays and objects, found by one scan
// that keeps no stack, so that a line nested 80,000 deep is refused before
// any recursive code of the JSON library sees it.
#pragma once

#include <cstddef>
#include <string_view>

namespace linux_layer {

// True when no array or object in `json` lies more than `most` deep (the
// outermost is 1), brackets inside strings not counted.  Says nothing of
// whether it is JSON at all: the parser judges that.
bool nests_within(std::string_view json, std::size_t most);

} // namespace linux_layer
