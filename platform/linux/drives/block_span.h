// The whole device blocks that hold a run of bytes: a device with blocks
// larger than DOS's sectors is read a block at a time, directly or by SCSI.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace linux_layer {

struct block_span {
    off_t start;       // the first block's offset in bytes
    std::size_t bytes; // whole blocks
};

inline block_span blocks_holding(off_t offset, std::size_t length, unsigned block_bytes)
{
    off_t block = block_bytes;
    off_t start = offset / block * block;
    off_t end = (offset + static_cast<off_t>(length) + block - 1) / block * block;
    return {start, static_cast<std::size_t>(end - start)};
}

} // namespace linux_layer
