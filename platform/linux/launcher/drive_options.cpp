#include "launcher/drive_options.h"

#include "drives/floppy.h"
#include "exits/exit_paths.h"
#include "terminal/screen_output.h"
#include "text/report_text.h"

#include <cstring>
#include <optional>
#include <unistd.h>

namespace linux_layer {

namespace {

// After the summary, on the terminal as the user had it: a retry setting
// the driver would not take back stays the drive's until it is set again.
void say_retries_not_restored()
{
    std::optional<unrestored_retries> unrestored = retries_not_restored();
    if (!unrestored)
        return;
    static char line[512];
    report_text text(line, sizeof line);
    const char *why = strerrordesc_np(unrestored->error);
    text.add("cf: ").add(unrestored->node).add(": the floppy driver's retry setting could not be put back (");
    text.add(why ? why : "error").add("): the drive keeps this run's until it is set again\n");
    write_all(STDERR_FILENO, text.data(), text.size());
}

} // namespace

drive_settings drive_settings_of(const launch_options &options)
{
    drive_settings settings;
    for (int i = 0; i < drive_letters; ++i) {
        settings.paths[i] = options.paths[i];
        settings.named[i] = options.named[i];
    }
    settings.default_letter = options.default_letter;
    settings.retries = options.retries;
    settings.types = options.types;
    settings.per_sector = options.per_sector;
    return settings;
}

problem set_up_floppy_drives_for(const launch_options &options)
{
    problem refused = set_up_floppy_drives(drive_settings_of(options));
    // A set-up with --retries that went through has changed a driver's setting.
    static bool registered = false;
    if (!refused && options.retries != 0 && !registered) {
        registered = true;
        on_every_exit(say_retries_not_restored, exit_phase::report);
    }
    return refused;
}

} // namespace linux_layer
