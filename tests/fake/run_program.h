// Runs the whole program over the fake platform.
#pragma once

#include "fake/fake_platform.h"
#include "src/cf.h"
#include "support/screen_model.h"

#include <string>
#include <vector>

// Resets the fake, gives it the keys and the typed lines, and runs the command
// loop until Q (the fake answers Q once the keys run out).
inline fake_platform &run_program(const std::string &keys, std::vector<std::string> lines = {})
{
    reset_fake();
    fake().keys.assign(keys.begin(), keys.end());
    fake().lines.assign(lines.begin(), lines.end());
    command_loop();
    return fake();
}
