#include "launcher/read_keys.h"

#include "reports/launched_read.h"
#include "terminal/keyboard.h"

namespace linux_layer {

std::string read_keys(const read_request &request)
{
    std::string keys(1, request.letter);
    if (request.side)
        keys += request.side;
    // A key, then the number and Enter.
    auto typed = [&keys](char key, std::uint16_t number) {
        keys += key;
        keys += std::to_string(number);
        keys += '\n';
    };
    typed('S', request.first_sector);
    if (request.count)
        typed('N', *request.count);
    keys += 'R';
    return keys;
}

void start_requested_read(const read_request &request)
{
    if (!request.letter)
        return;
    std::string keys = read_keys(request);
    // At most 17 keys: A1S65535\nN65535\nR, well within the room.
    preload_keys(keys.data(), keys.size());
    // A file or a pipe may hold bytes no operator typed, and its end would
    // leave the menu waiting for ever: the read runs to its limit.
    keys_from_a_terminal_only();
    watch_next_read(request.limits);
}

} // namespace linux_layer
