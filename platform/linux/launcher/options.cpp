// The launcher's command line.
#include "launcher/options.h"

#include "drives/drive_table.h"

#include <cstring>

namespace linux_layer {

namespace {

constexpr const char *built_in_paths[] = {"/dev/fd0", "/dev/fd1"};

// Two floppies that anybody can try: a healthy single-sided disk, and a
// double-sided one that is wearing out in a few places (and reads 40 to 59
// now and then only when the drive tries again).  A pass takes about a
// revolution and a half of a floppy.
constexpr const char *demo_paths[] = {
    "sim:sectors=1224,latency=200",
    "sim:sectors=2391,latency=200,weak=100-119:4@0.3,weak=1500-1530:8@0.2,bad=2000:4,soft=40-59:3@0.05,seed=1,geometry=80x2x18",
};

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
    if (argv[i][length] == '=')
        return argv[i] + length + 1;
    if (argv[i][length] != '\0')
        return nullptr;
    if (i + 1 >= argc) {
        missing = true;
        return nullptr;
    }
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
            char letter = arg[1] == 'a' ? 'A' : 'B';
            if (!set_drive(options, letter, value))
                fail("an empty path for drive " + std::string(1, letter) + ":");
        } else if ((value = value_of("--drive", argc, argv, i, missing))) {
            const char *equals = std::strchr(value, '=');
            if (!equals || equals - value != 1 || letter_index(value[0]) < 0 || equals[1] == '\0')
                fail(std::string("--drive wants LETTER=PATH, not '") + value + "'");
            else
                set_drive(options, value[0], equals + 1);
        } else if ((value = value_of("--default-drive", argc, argv, i, missing))) {
            std::string letter = value;
            if (letter.size() == 2 && letter[1] == ':')
                letter.pop_back();
            if (letter.size() != 1 || letter_index(letter[0]) < 0)
                fail("--default-drive wants a drive letter, not '" + std::string(value) + "'");
            else
                options.default_letter = static_cast<char>('A' + letter_index(letter[0]));
        } else if ((value = value_of("--retries", argc, argv, i, missing))) {
            std::string tries = value;
            if (tries.empty() || tries.size() > 3 || tries.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(tries) < 1 || std::stoi(tries) > 100)
                fail("--retries wants a number from 1 to 100, not '" + tries + "'");
            else
                options.retries = std::stoi(tries);
        } else if ((value = value_of("--disk-types", argc, argv, i, missing))) {
            if (!parse_disk_types(value, options.types))
                fail(std::string("--disk-types wants SIDE0,SIDE1, two sizes in sectors from 1 to 65535, "
                                 "the first the smaller, not '") + value + "'");
        } else if (arg == "--quiet") {
            options.reports.quiet = true;
        } else if (arg == "--status-line") {
            options.reports.status_line = true;
        } else if (arg == "--title") {
            options.reports.title = true;
        } else if ((value = value_of("--log", argc, argv, i, missing))) {
            if (*value == '\0')
                fail("--log wants a file name");
            else
                options.reports.log_path = value;
        } else if ((value = value_of("--beep", argc, argv, i, missing))) {
            std::string when = value;
            if (when == "fail")
                options.reports.beep = beep_on::failure;
            else if (when == "change")
                options.reports.beep = beep_on::change;
            else
                fail("--beep wants fail or change, not '" + when + "'");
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
    }

    for (int i = 0; i < 2; ++i)
        if (!options.paths[i])
            options.paths[i] = options.demo ? demo_paths[i] : built_in_paths[i];

    int default_index = letter_index(options.default_letter);
    if (options.error.empty() && !options.paths[default_index])
        fail(std::string("the default drive ") + options.default_letter + ": is not in the drive table");
    return options;
}

} // namespace linux_layer
