#include "launcher/out_of_memory.h"

#include "exits/exit_paths.h"
#include "platform/shared/dos_codes.h"

#include <new>
#include <unistd.h>

namespace linux_layer {

void end_on_out_of_memory() { std::set_new_handler(out_of_memory); }

void out_of_memory()
{
    run_exit_actions();
    static const char line[] = "cf: out of memory\n";
    if (write(STDERR_FILENO, line, sizeof line - 1) < 0) {
        // Nowhere to say it: the exit status alone tells.
    }
    _exit(dos::exit_status::abnormal);
}

} // namespace linux_layer
