/*
 * Turns the run's drive settings into the shared table that drives() returns, and puts into words
 * what cannot be used. check_paths only probes the named paths and leaves the table alone;
 * install_drives rewrites the table, and unusable_drives_note reads what that left there.
 * set_up_floppy_drives works on the floppy units instead, which the table's floppy_medium entries
 * refer to by index. It clears those units before attaching again, so a table filled after it
 * shares its units, while running it later pulls them from under the table.
 */
#include "drives/drive_setup.h"

#include "drives/floppy.h"
#include "drives/simulated_drive.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

namespace {

// Ends in a colon and a space so that a reason can be appended directly: index 1 with /dev/fd1
// gives "B: /dev/fd1: ".
std::string letter_and_path(int i, const std::string &path)
{
    return std::string(1, static_cast<char>('A' + i)) + ": " + path + ": ";
}

} // namespace

problem check_paths(const drive_settings &settings)
{
    for (int i = 0; i < drive_letters; ++i) {
        // The built-in floppy drives may be absent: they are then not ready.
        if (!settings.named[i])
            continue;
        // A letter marked as named must hold a path, since the optional is dereferenced here
        // without a test.
        const std::string &path = *settings.paths[i];
        std::string drive = letter_and_path(i, path);
        if (is_simulated(path)) {
            // Parsed for its trouble alone; the map is dropped, and install_drives parses the path
            // again.
            if (problem trouble = parse_fault_map(path).trouble)
                return drive + trouble.why;
            continue;
        }
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            return drive + std::strerror(errno);
        // Comes before the open, because opening a FIFO for reading, for one, would wait for a
        // writer.
        if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))
            return drive + "neither a disk image file nor a block device";
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // These two errnos stand for a drive without a disk and pass with fd still negative, hence
        // the test before the close.
        if (fd < 0 && errno != ENOMEDIUM && errno != ENXIO)
            return drive + std::strerror(errno);
        if (fd >= 0)
            close(fd);
    }
    return {};
}

problem install_drives(const drive_settings &settings)
{
    drive_table &table = drives();
    for (int i = 0; i < drive_letters; ++i) {
        // Resets letters without a path too, so that none keeps an earlier path or medium; the
        // medium starts as unopened_path.
        table.drives[i] = drive{};
        if (!settings.paths[i])
            continue;
        drive &d = table.drives[i];
        d.exists = true;
        d.path = *settings.paths[i];
        if (is_simulated(d.path)) {
            parsed_fault_map parsed = parse_fault_map(d.path);
            if (parsed.trouble)
                return letter_and_path(i, d.path) + parsed.trouble.why;
            d.medium = simulated_medium{std::make_unique<simulated_drive>(parsed.map)};
            continue;
        }
        // A path that does not attach stays unopened_path, and its first pass learns the kind. A
        // refusal is stored in d.unusable, not returned.
        attach_floppy_letter(d);
    }
    // letter_index counts from 0 and the table from 1: 'C' gives 2, stored as 3. The setting must
    // be a letter, as -1 would end up as 0.
    table.default_drive = static_cast<std::uint16_t>(letter_index(settings.default_letter) + 1);
    table.types = settings.types;
    table.judge_each_sector = settings.per_sector;
    return {};
}

problem set_up_floppy_drives(const drive_settings &settings)
{
    // Must come first: for a drive it already holds, attach_floppy returns the existing unit
    // without opening the new node.
    forget_floppies();
    bool any_floppy = false;
    // The letters named on the command line first: a drive's descriptor is
    // opened on the node the user named.
    int order[drive_letters];
    // Between them the two loops enter each letter once: with only B: named the order is 1, 0, 2,
    // 3 and so on.
    int n = 0;
    for (int i = 0; i < drive_letters; ++i)
        if (settings.named[i])
            order[n++] = i;
    for (int i = 0; i < drive_letters; ++i)
        if (!settings.named[i])
            order[n++] = i;
    for (int i : order) {
        if (!settings.paths[i])
            continue;
        const std::string &path = *settings.paths[i];
        floppy_attachment attached = is_simulated(path) ? floppy_attachment{} : attach_floppy(path);
        // A built-in drive the user never asked for is not worth a refusal:
        // it shows "Drive not ready", and unusable_drives_note says why.
        if (attached.unusable && (settings.named[i] || settings.retries != 0))
            return letter_and_path(i, path) + attached.unusable.why;
        if (settings.retries == 0)
            continue;
        if (attached.unit < 0) {
            // The tries are the floppy controller's: elsewhere they mean nothing.
            if (settings.named[i])
                return letter_and_path(i, path) + "--retries is for drives on the floppy controller "
                                                  "(/dev/fd0, /dev/fd1 and their fixed-format nodes)";
            continue;
        }
        any_floppy = true;
        if (problem refused = set_retries(attached.unit, settings.retries))
            return letter_and_path(i, path) + "the floppy driver refuses the retries: " + refused.why;
    }
    // Reached without a floppy only when no letter with a path was named, as the loop has already
    // refused a named one that did not attach.
    if (settings.retries != 0 && !any_floppy)
        return "--retries: no drive on the floppy controller answers (/dev/fd0, /dev/fd1)";
    return {};
}

std::string unusable_drives_note()
{
    std::string note;
    const drive_table &table = drives();
    for (int i = 0; i < drive_letters; ++i) {
        const drive &d = table.drives[i];
        if (d.exists && d.unusable)
            note += "cf: " + letter_and_path(i, d.path) + d.unusable.why + "; until then " + std::string(1, static_cast<char>('A' + i)) +
                    ": shows \"Drive not ready\"\n";
    }
    return note;
}

std::string absent_drives_note(const drive_settings &settings)
{
    // The menu has a key for A: and B: alone, and starts on B:.
    constexpr int menu_letters = 2;
    constexpr int menu_start = 1;
    std::string note;
    for (int i = 0; i < menu_letters; ++i) {
        if (settings.named[i] || !settings.paths[i] || is_simulated(*settings.paths[i]))
            continue;
        // Where the drive named is the one the menu starts on, the other
        // letter misleads nobody: pressing it shows "Drive not ready".
        if (i != menu_start && settings.named[menu_start])
            continue;
        struct stat info;
        // Only ENOENT counts as absent; a stat that fails otherwise, say for want of permission,
        // adds no line.
        if (stat(settings.paths[i]->c_str(), &info) == 0 || errno != ENOENT)
            continue;
        std::string letter(1, static_cast<char>('A' + i));
        note += "cf: " + letter_and_path(i, *settings.paths[i]) + "no such device, so " + letter +
                ": shows \"Drive not ready\" until one appears";
        // Gives the other of the two letters, 1 - i. The hint below is only ever added for B:,
        // with key A, because a named B: has already skipped A: above.
        int other = menu_letters - 1 - i;
        if (settings.named[other] && settings.paths[other]) {
            std::string key(1, static_cast<char>('A' + other));
            note += "; to test " + *settings.paths[other] + ", press " + key + " in the menu, then R (or --read " +
                    key + ":FIRST+COUNT)";
        }
        note += "\n";
    }
    return note;
}

} // namespace linux_layer
