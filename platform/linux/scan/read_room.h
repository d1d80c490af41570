// What a scan's reads need, made once before the first read so that the
// loop allocates nothing: a buffer aligned for direct reads, and a verdict
// and a code for each sector of the longest read.
#pragma once

#include "drives/scan_types.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace linux_layer {

// The pace of every scan loop: the map saved at least this often, the
// screen drawn at most this often, a drive that is not ready tried again.
inline constexpr std::chrono::seconds save_every{30};
inline constexpr std::chrono::milliseconds show_every{100};
inline constexpr std::chrono::milliseconds not_ready_wait{250};

class read_room {
public:
    // Room for reads of up to `longest` sectors; none when there is no memory.
    explicit read_room(std::uint32_t longest);
    bool made() const { return buffer_ != nullptr; }
    char *buffer() const { return buffer_.get(); }
    scan_verdicts verdicts() const { return {verdicts_.get(), codes_.get()}; }

private:
    struct freer {
        void operator()(char *p) const;
    };
    std::unique_ptr<char, freer> buffer_;
    std::unique_ptr<sector_verdict[]> verdicts_;
    std::unique_ptr<std::uint16_t[]> codes_;
};

} // namespace linux_layer
