/*
 * Allocates a scan's read buffer and per-sector results together, reporting failure through an
 * empty buffer.
 */
#include "scan/read_room.h"

#include "platform/shared/dos_codes.h"

#include <cstdlib>
#include <new>

namespace linux_layer {

void read_room::freer::operator()(char *p) const { std::free(p); }

read_room::read_room(std::uint32_t longest)
{
    constexpr std::size_t alignment = 4096; // the largest device block a direct read must cover whole
    // aligned_alloc wants a size that is a multiple of the alignment: 4608 bytes become 8192.
    std::size_t bytes = (std::size_t{longest} * dos::sector_bytes + alignment - 1) / alignment * alignment;
    buffer_.reset(static_cast<char *>(std::aligned_alloc(alignment, bytes)));
    verdicts_.reset(new (std::nothrow) sector_verdict[longest]);
    codes_.reset(new (std::nothrow) std::uint16_t[longest]);
    // made() looks at the buffer alone, so dropping it reports a failure of either array too.
    if (!verdicts_ || !codes_)
        buffer_.reset();
}

} // namespace linux_layer
