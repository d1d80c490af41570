// Sets up the stand-in for the DOS drives from the launcher's options.
#include "drive_setup.h"

#include "drive_table.h"
#include "floppy.h"
#include "simulated_drive.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linux_layer {

// Walks all 26 letters and stops at the first failure, so the returned reason names one drive
// only; an empty string means that every named path passed.
std::string check_paths(const launch_options &options)
{
    for (int i = 0; i < 26; ++i) {
        // The built-in floppy drives may be absent: they are then not ready.
        if (!options.named[i])
            continue;
        // A letter marked as named must have its path set, as it is dereferenced here without a
        // test.
        const std::string &path = *options.paths[i];
        std::string drive = std::string(1, static_cast<char>('A' + i)) + ": " + path + ": ";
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
        // Tested before the open below, because opening a FIFO for reading would wait for a
        // writer.
        if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))
            return drive + "neither a disk image file nor a block device";
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // ENOMEDIUM and ENXIO mean a drive without a disk, which may be put in later, so they
        // pass.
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
        // Parsed again, as check_paths keeps no map; a path whose map does not parse gets no
        // simulated drive.
        if (is_simulated(d.path) && parse_fault_map(d.path, map).empty())
            d.simulated = std::make_unique<simulated_drive>(map);
    }
    // From the 0-based index to DOS's 1-based number: C gives 2, stored as 3.
    table.default_drive = static_cast<std::uint16_t>(letter_index(options.default_letter) + 1);
}

std::string set_floppy_retries(const launch_options &options)
{
    if (options.retries == 0)
        return {};
    // Unlike check_paths, this takes in drives that were not named too; at a refusal, the letters
    // before it have already been handled.
    for (int i = 0; i < 26; ++i) {
        if (!options.paths[i] || is_simulated(*options.paths[i]))
            continue;
        std::string why = set_retries(*options.paths[i], options.retries);
        if (!why.empty())
            return std::string(1, static_cast<char>('A' + i)) + ": " + *options.paths[i] +
                   ": the floppy driver refuses the retries: " + why;
    }
    return {};
}

} // namespace linux_layer
