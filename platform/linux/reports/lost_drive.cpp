#include "reports/lost_drive.h"

#include "reports/launched_read.h"
#include "reports/log_format.h"
#include "reports/log_writer.h"
#include "terminal/keyboard.h"
#include "text/printable.h"

#include <cstring>
#include <string>

namespace linux_layer {

namespace {

// Read on the way out, which may run in a signal handler: filled before.
char lines[4096];
std::size_t lines_used = 0;
bool read_stopped = false;

// The key that ends the read, as any key would; the read takes it unechoed.
constexpr char stop_key = ' ';

} // namespace

void end_read_for_lost_drive(char letter, const drive &d, drive_change change)
{
    if (change == drive_change::under_the_log)
        stop_log_lines();
    std::string line = std::string("cf: ") + letter + ": " + printable(d.path) + ": " + printable(d.unusable.why) +
                       (change == drive_change::under_the_log
                            ? "; the read stopped, and the log was closed so that nothing more is written onto it\n"
                            : std::string("; the read stopped, and ") + letter + ": shows \"Drive not ready\" from then on\n");
    if (lines_used + line.size() < sizeof lines) {
        std::memcpy(lines + lines_used, line.data(), line.size());
        lines_used += line.size();
    }
    read_stopped = true;
    if (!launched_read_stops(log_format::stopped_by::drive))
        preload_keys(&stop_key, 1);
}

const char *take_lost_drive_stop()
{
    bool stopped = read_stopped;
    read_stopped = false;
    return stopped ? log_format::stopped_by::drive : nullptr;
}

void add_lost_drives(report_text &text)
{
    for (std::size_t i = 0; i < lines_used; ++i)
        text.add(lines[i]);
}

} // namespace linux_layer
