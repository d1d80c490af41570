// The program's own constants, as the logic keeps them, beside the copies the
// platforms take from platform/shared: a difference fails the build.
#include "platform/shared/dos_codes.h"
#include "src/cf.h"
#include "src/screen.h"
#include "src/test_state.h"

static_assert(quit_key == dos::quit_key);
static_assert(max_sector_count == dos::longest_run);
static_assert(sector_bytes == dos::sector_bytes);
static_assert(screen_rows == dos::console_rows && screen_columns == dos::console_columns);
static_assert(prompt_columns == dos::prompt_columns);

namespace {

// Whether some sum of the verdict's flags is `status`.
constexpr bool a_verdict_is(int status)
{
    const int flags[] = {dos::exit_status::some_pass_failed, dos::exit_status::some_pass_retried,
                         dos::exit_status::no_pass_ran};
    for (int chosen = 0; chosen < 1 << 3; ++chosen) {
        int sum = 0;
        for (int i = 0; i < 3; ++i)
            if (chosen & 1 << i)
                sum |= flags[i];
        if (sum == status)
            return true;
    }
    return false;
}

} // namespace

// The verdict of a launched read never looks like a refusal or the abnormal end.
static_assert(!a_verdict_is(dos::exit_status::refused) && !a_verdict_is(dos::exit_status::abnormal));
