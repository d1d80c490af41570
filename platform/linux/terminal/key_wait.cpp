#include "terminal/key_wait.h"

#include "terminal/keyboard.h"

#include <cerrno>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace linux_layer {

void wait_for_key(std::chrono::milliseconds limit)
{
    using clock = std::chrono::steady_clock;
    const clock::time_point until = clock::now() + limit;
    if (key_ready())
        return;
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now());
        if (left.count() <= 0)
            return;
        pollfd keyboard{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&keyboard, 1, static_cast<int>(left.count()));
        if (ready == 0)
            return;
        if (ready < 0 && errno == EINTR) // a window's resize: wait on
            continue;
        if (ready > 0 && key_ready())
            return;
        // Input that stays readable but gives no key would end every poll at
        // once: the rest of the time without it.
        std::this_thread::sleep_until(until);
        return;
    }
}

} // namespace linux_layer
