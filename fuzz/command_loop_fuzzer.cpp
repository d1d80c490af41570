// The whole command loop on any key stream, over the fake platform: no crash,
// the test state within its rules whenever the loop waits for a key, and an
// end on Q or at the end of the keys.
#include "fake/fake_platform.h"
#include "src/cf.h"
#include "src/test_state.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check_invariants()
{
    const test_state &s = state;
    if (s.side != 0 && s.side != 1)
        std::abort();
    if (s.last_sector != (s.side == 0 ? last_sector_side0 : last_sector_side1))
        std::abort();
    if (s.start_sector > s.last_sector || s.sector_count > max_sector_count)
        std::abort();
    if (s.sector_count >= 1 && std::uint32_t{s.start_sector} + s.sector_count - 1 > s.last_sector)
        std::abort();
    if (s.sector_size != 512)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    reset_fake();
    fake_platform &f = fake();
    // The first bytes shape the platform: passes before a key waits, and the outcome of each pass.
    f.passes_before_key = data[0] % 8;
    f.outcomes = {{(data[1] & 1) != 0, static_cast<std::uint16_t>(data[1])}, {false, 0}};
    f.keys.assign(data + 2, data + size);
    f.numbers_from_keys = true;
    f.before_each_key = check_invariants;
    command_loop();
    // The loop ends only on Q: from the keys, or the one the fake gives once they run out.
    if (!f.keys.empty() && !f.end_key_taken) {
        bool quit_seen = false;
        for (std::size_t i = 2; i < size - f.keys.size(); ++i)
            quit_seen = quit_seen || data[i] == 'Q' || data[i] == 'q';
        if (!quit_seen)
            std::abort();
    }
    if (f.buffers_held != 0)
        std::abort();
    return 0;
}
