/*
 * Turns the command line into a launch_options value, checks its paths and builds the drive table
 * from it. Problems travel as text, not as output or exits: parse_options stores the first one in
 * the options, the later steps return it, and an empty string means success. check_paths has to
 * run before install_drives, because install_drives drops the parse error of a simulated drive and
 * leaves that drive without its simulation. Slots 0 to 25 stand for the drive letters throughout,
 * and a slot without a path is a drive that does not exist.
 */
#include "launcher.h"

#include "drive_table.h"
#include "floppy.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

// The limits of --retries and the default paths are repeated in the code below, so a change has to
// be made in both places.
const char usage_text[] =
    "usage: cf [options]\n"
    "Reads one run of sectors again and again and shows the outcome of every pass.\n"
    "The drive is chosen inside the program (A or B); these options say what the\n"
    "drive letters are.  Everything is opened read-only.\n"
    "\n"
    "  -a PATH                 drive A: is PATH (default /dev/fd0)\n"
    "  -b PATH                 drive B: is PATH (default /dev/fd1)\n"
    "  --drive LETTER=PATH     drive LETTER: is PATH; may be repeated\n"
    "  --default-drive LETTER  the DOS default drive at start-up (default A)\n"
    "  --terminal ansi|vt52    translate the screen for ANSI terminals (default on a\n"
    "                          terminal), or send the VT52 bytes unchanged\n"
    "  --retries N             the floppy driver tries a read N times (1 to 100)\n"
    "                          before it reports the error, for this run only;\n"
    "                          1 shows every failure (alignment, cleaning checks)\n"
    "  --demo                  simulated drives: A: a healthy single-sided disk, B: a\n"
    "                          double-sided disk with weak sectors and a bad one;\n"
    "                          -a, -b and --drive replace them\n"
    "  --help                  this text\n"
    "  --version               the version\n"
    "\n"
    "PATH is a disk image file or a block device: /dev/fd0, a USB floppy drive such\n"
    "as /dev/sdb, a loop device.  Or a simulated drive, sim:KEY=VALUE,... with\n"
    "  sectors=N                  size of the medium (default 2391)\n"
    "  bad=FIRST[-LAST][:CODE]    sectors that fail every read with DOS code CODE\n"
    "                             (default 4, Data error)\n"
    "  weak=FIRST[-LAST][:CODE][@P]  sectors that fail with probability P (default 0.3)\n"
    "  seed=N                     the weak sectors' random sequence (default 1)\n"
    "  latency=MS                 time one pass takes (default 0)\n"
    "  empty                      no disk in the drive\n"
    "bad and weak may repeat.\n"
    "\n"
    "examples:\n"
    "  cf -b /dev/sdb\n"
    "  cf -a disk.img --default-drive A\n"
    "  cf -b sim:sectors=2391,latency=200,weak=100-119:4@0.3,bad=2000:8\n";

const char version_text[] = "cf 1.2\n";

namespace {

constexpr const char *built_in_paths[] = {"/dev/fd0", "/dev/fd1"};

// Two floppies that anybody can try: a healthy single-sided disk, and a
// double-sided one that is wearing out in a few places.  A pass takes about a
// revolution and a half of a floppy.
constexpr const char *demo_paths[] = {
    "sim:sectors=1224,latency=200",
    "sim:sectors=2391,latency=200,weak=100-119:4@0.3,weak=1500-1530:8@0.2,bad=2000:4,seed=1",
};

// Marks the letter as named, which is what makes check_paths examine its path. A repeated letter
// overwrites the earlier path, so with `-a x.img -a y.img` the second wins. On false nothing has
// changed.
bool set_drive(launch_options &options, char letter, const char *path)
{
    int index = letter_index(letter);
    if (index < 0 || *path == '\0')
        return false;
    options.paths[index] = path;
    options.named[index] = true;
    return true;
}

// "--name VALUE" or "--name=VALUE"; null when this argument is not `name`.
const char *value_of(const char *name, int argc, char **argv, int &i, bool &missing)
{
    std::size_t length = std::strlen(name);
    if (std::strncmp(argv[i], name, length) != 0)
        return nullptr;
    // The character after the name decides: '=' gives the rest of this argument, the end of the
    // string gives the next argument, anything else is another option. So `--drive=C=x` yields
    // `C=x`, and `--drives` is not taken for `--drive`.
    if (argv[i][length] == '=')
        return argv[i] + length + 1;
    if (argv[i][length] != '\0')
        return nullptr;
    // Null alone would look like "not this option"; the flag lets the caller report a missing
    // value instead of an unknown option.
    if (i + 1 >= argc) {
        missing = true;
        return nullptr;
    }
    // Moves the caller's index too, so that the loop does not read the value as an option. The
    // value may begin with a dash: `-a -b` makes `-b` the path.
    return argv[++i];
}

} // namespace

launch_options parse_options(int argc, char **argv)
{
    launch_options options;
    auto fail = [&](const std::string &why) {
        if (options.error.empty())
            options.error = why;
    };

    // Only an error stops the loop. --help does not, so a bad option after it is still found.
    for (int i = 1; i < argc && options.error.empty(); ++i) {
        std::string arg = argv[i];
        bool missing = false;
        const char *value;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--demo") {
            options.demo = true;
        } else if ((value = value_of("-a", argc, argv, i, missing)) || (value = value_of("-b", argc, argv, i, missing))) {
            // arg was copied before value_of could advance the index, so arg[1] is still the
            // option's own letter when the value came from the next argument.
            char letter = arg[1] == 'a' ? 'A' : 'B';
            if (!set_drive(options, letter, value))
                fail("an empty path for drive " + std::string(1, letter) + ":");
        } else if ((value = value_of("--drive", argc, argv, i, missing))) {
            const char *equals = std::strchr(value, '=');
            // The first '=' must be the second character: `C=a=b` gives drive C: the path `a=b`,
            // while `CD=x` is refused. This covers both cases in which set_drive returns false, so
            // its result is not tested below.
            if (!equals || equals - value != 1 || letter_index(value[0]) < 0 || equals[1] == '\0')
                fail(std::string("--drive wants LETTER=PATH, not '") + value + "'");
            else
                set_drive(options, value[0], equals + 1);
        } else if ((value = value_of("--default-drive", argc, argv, i, missing))) {
            std::string letter = value;
            // `B:` is taken like `B`; the message still quotes the value as it was typed.
            if (letter.size() == 2 && letter[1] == ':')
                letter.pop_back();
            if (letter.size() != 1 || letter_index(letter[0]) < 0)
                fail("--default-drive wants a drive letter, not '" + std::string(value) + "'");
            else
                options.default_letter = static_cast<char>('A' + letter_index(letter[0]));
        } else if ((value = value_of("--retries", argc, argv, i, missing))) {
            std::string tries = value;
            // The order matters: std::stoi runs only on one to three digits, so it can neither
            // throw nor overflow. `007` passes as 7; `0` and `101` are refused.
            if (tries.empty() || tries.size() > 3 || tries.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(tries) < 1 || std::stoi(tries) > 100)
                fail("--retries wants a number from 1 to 100, not '" + tries + "'");
            else
                options.retries = std::stoi(tries);
        } else if ((value = value_of("--terminal", argc, argv, i, missing))) {
            std::string kind = value;
            if (kind == "ansi")
                options.screen = screen_kind::ansi;
            else if (kind == "vt52")
                options.screen = screen_kind::vt52;
            else
                fail("--terminal wants ansi or vt52, not '" + kind + "'");
        } else if (missing) {
            fail(arg + " wants a value");
        } else {
            fail("unknown option '" + arg + "'");
        }
        if (missing)
            fail(arg + " wants a value");
    }

    // Filled in after the loop, so that --demo works wherever it stands among the options. named
    // stays false for these paths, and check_paths passes over them.
    for (int i = 0; i < 2; ++i)
        if (!options.paths[i])
            options.paths[i] = options.demo ? demo_paths[i] : built_in_paths[i];

    // Checked last because a later option may supply the drive: `--default-drive C --drive
    // C=x.img` is accepted.
    int default_index = letter_index(options.default_letter);
    if (options.error.empty() && !options.paths[default_index])
        fail(std::string("the default drive ") + options.default_letter + ": is not in the drive table");
    return options;
}

std::string check_paths(const launch_options &options)
{
    for (int i = 0; i < 26; ++i) {
        // The built-in floppy drives may be absent: they are then not ready.
        if (!options.named[i])
            continue;
        // set_drive sets named and the path together, so a named slot has a path to dereference.
        const std::string &path = *options.paths[i];
        std::string drive = std::string(1, static_cast<char>('A' + i)) + ": " + path + ": ";
        // The map is built only to find errors and then dropped; install_drives parses the path
        // again.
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
        // stat follows symbolic links, so a link is judged by the file or device it points to.
        if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))
            return drive + "neither a disk image file nor a block device";
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // These two errors let a drive without a disk pass. Any other failure, such as missing
        // permission, is reported.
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
        // Resets the slot first, so that nothing from an earlier call survives for a letter that
        // now has no path.
        table.drives[i] = drive{};
        if (!options.paths[i])
            continue;
        drive &d = table.drives[i];
        d.exists = true;
        d.path = *options.paths[i];
        fault_map map;
        if (is_simulated(d.path) && parse_fault_map(d.path, map).empty())
            d.simulated = std::make_unique<simulated_drive>(map);
    }
    // letter_index counts from 0 and the table's default drive from 1: A is stored as 1, B as 2.
    table.default_drive = static_cast<std::uint16_t>(letter_index(options.default_letter) + 1);
}

std::string set_floppy_retries(const launch_options &options)
{
    // parse_options refuses 0, so here it can only mean that --retries was not given.
    if (options.retries == 0)
        return {};
    for (int i = 0; i < 26; ++i) {
        // Unlike check_paths, this does not look at named, so the built-in floppy paths get the
        // setting too. The first refusal ends the loop, after the drives before it have been
        // handled.
        if (!options.paths[i] || is_simulated(*options.paths[i]))
            continue;
        std::string why = set_retries(*options.paths[i], options.retries);
        if (!why.empty())
            return std::string(1, static_cast<char>('A' + i)) + ": " + *options.paths[i] +
                   ": the floppy driver refuses the retries: " + why;
    }
    return {};
}

} // namespace posix
