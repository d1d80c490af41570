// The drive table, and the DOS default drive kept over it.
#include "drives/drive_table.h"

#include <cstdlib>

namespace linux_layer {

void bounce_buffer::freer::operator()(char *p) const { std::free(p); }

char *bounce_buffer::room(std::size_t bytes, std::size_t alignment)
{
    if (bytes <= size_ && alignment <= alignment_)
        return memory_.get();
    // aligned_alloc wants a multiple of the alignment: 5000 bytes at 4096 become 8192. The old
    // block is freed, not copied, so earlier contents and pointers are lost.
    std::size_t size = (bytes + alignment - 1) / alignment * alignment;
    memory_.reset(static_cast<char *>(std::aligned_alloc(alignment, size)));
    // After a failed allocation both become 0, so that the next request allocates again instead of
    // returning null as a fit.
    size_ = memory_ ? size : 0;
    alignment_ = memory_ ? alignment : 0;
    return memory_.get();
}

drive_table &drives()
{
    static drive_table table;
    return table;
}

int letter_index(char letter)
{
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

} // namespace linux_layer
