// Sets up the stand-in for the DOS drives from the launcher's options.
#include "launcher/drive_setup.h"

#include "drives/drive_table.h"
#include "drives/floppy.h"
#include "drives/simulated_drive.h"
#include "exits/exit_paths.h"
#include "terminal/screen_output.h"
#include "text/report_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

namespace {

std::string letter_and_path(int i, const std::string &path)
{
    return std::string(1, static_cast<char>('A' + i)) + ": " + path + ": ";
}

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

std::string check_paths(const launch_options &options)
{
    for (int i = 0; i < 26; ++i) {
        // The built-in floppy drives may be absent: they are then not ready.
        if (!options.named[i])
            continue;
        const std::string &path = *options.paths[i];
        std::string drive = letter_and_path(i, path);
        if (is_simulated(path)) {
            fault_map map;
            std::string why = parse_fault_map(path, map);
            if (!why.empty())
                return drive + why;
            continue;
        }
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            return drive + std::strerror(errno);
        if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))
            return drive + "neither a disk image file nor a block device";
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno != ENOMEDIUM && errno != ENXIO)
            return drive + std::strerror(errno);
        if (fd >= 0)
            close(fd);
    }
    return {};
}

void install_drives(const launch_options &options)
{
    drive_table &table = drives();
    for (int i = 0; i < 26; ++i) {
        table.drives[i] = drive{};
        if (!options.paths[i])
            continue;
        drive &d = table.drives[i];
        d.exists = true;
        d.path = *options.paths[i];
        fault_map map;
        if (is_simulated(d.path) && parse_fault_map(d.path, map).empty()) {
            d.simulated = std::make_unique<simulated_drive>(map);
            continue;
        }
        attach_floppy_letter(d);
    }
    table.default_drive = static_cast<std::uint16_t>(letter_index(options.default_letter) + 1);
    table.types = options.types;
    table.judge_each_sector = options.per_sector;
}

std::string set_up_floppy_drives(const launch_options &options)
{
    bool any_floppy = false;
    // The letters named on the command line first: a drive's descriptor is
    // opened on the node the user named.
    int order[26];
    int n = 0;
    for (int i = 0; i < 26; ++i)
        if (options.named[i])
            order[n++] = i;
    for (int i = 0; i < 26; ++i)
        if (!options.named[i])
            order[n++] = i;
    for (int i : order) {
        if (!options.paths[i])
            continue;
        const std::string &path = *options.paths[i];
        bool simulated = is_simulated(path);
        floppy_attachment attached = simulated ? floppy_attachment{} : attach_floppy(path);
        const std::string &problem = attached.problem;
        int unit = attached.unit;
        // A built-in drive the user never asked for is not worth a refusal:
        // it shows "Drive not ready", and unusable_drives_note says why.
        if (!problem.empty() && (options.named[i] || options.retries != 0))
            return letter_and_path(i, path) + problem;
        if (options.retries == 0)
            continue;
        if (unit < 0) {
            // The tries are the floppy controller's: elsewhere they mean nothing.
            if (options.named[i])
                return letter_and_path(i, path) + "--retries is for drives on the floppy controller "
                                                  "(/dev/fd0, /dev/fd1 and their fixed-format nodes)";
            continue;
        }
        any_floppy = true;
        std::string why = set_retries(unit, options.retries);
        if (!why.empty())
            return letter_and_path(i, path) + "the floppy driver refuses the retries: " + why;
    }
    static bool registered = false;
    if (any_floppy && !registered) {
        registered = true;
        on_every_exit(say_retries_not_restored, exit_phase::report);
    }
    if (options.retries != 0 && !any_floppy)
        return "--retries: no drive on the floppy controller answers (/dev/fd0, /dev/fd1)";
    return {};
}

std::string unusable_drives_note()
{
    std::string note;
    const drive_table &table = drives();
    for (int i = 0; i < drive_letters; ++i) {
        const drive &d = table.drives[i];
        if (d.exists && !d.problem.empty())
            note += "cf: " + letter_and_path(i, d.path) + d.problem + "; until then " + std::string(1, static_cast<char>('A' + i)) +
                    ": shows \"Drive not ready\"\n";
    }
    return note;
}

} // namespace linux_layer
