// The read buffer of a continuous read, whose span is also the span of the
// read's counts.
#include "counted_read.h"
#include "platform/platform.h"

#include <cstdlib>

namespace {

// Direct I/O wants the buffer aligned to the device's block; a page covers every one.
constexpr std::size_t buffer_alignment = 4096;

} // namespace

void *obtain_buffer(std::uint16_t bytes)
{
    linux_layer::begin_continuous_read();
    // aligned_alloc wants a multiple of the alignment; a request of 0 bytes still gets a buffer.
    std::size_t size = (std::size_t{bytes} + buffer_alignment) / buffer_alignment *
                       buffer_alignment;
    return std::aligned_alloc(buffer_alignment, size);
}

void release_buffer(void *buffer)
{
    std::free(buffer);
    linux_layer::end_continuous_read();
}
