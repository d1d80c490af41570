// The launcher's command line, read with getopt_long in cf's own words.
#include "launcher/options.h"

#include "drives/drive_table.h"
#include "text/decimal.h"
#include "text/duration_text.h"
#include "text/sector_range.h"

#include <getopt.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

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

// What --read names: the drive and the sectors whose keys it types.
struct read_start {
    char letter;
    std::uint16_t first_sector;
    std::optional<std::uint16_t> count;
};

// LETTER:FIRST[+COUNT|-LAST], each number one the menu's number entry takes.
std::optional<read_start> parse_read(std::string_view text)
{
    if (text.size() < 3 || text[1] != ':')
        return std::nullopt;
    char letter = text[0] == 'a' || text[0] == 'A' ? 'A' : text[0] == 'b' || text[0] == 'B' ? 'B' : 0;
    std::optional<sector_range> range = parse_sector_range(text.substr(2), 65535, 65535);
    if (!letter || !range)
        return std::nullopt;
    std::optional<std::uint16_t> count;
    if (range->count)
        count = static_cast<std::uint16_t>(*range->count);
    return read_start{letter, static_cast<std::uint16_t>(range->first), count};
}

// -a and -b: the path of drive A: or B:.
template <char letter>
[[nodiscard]] problem take_path(launch_options &options, const char *path)
{
    if (!set_drive(options, letter, path))
        return "an empty path for drive " + std::string(1, letter) + ":";
    return {};
}

// A file's name into `name`; `refused` for an empty one.
[[nodiscard]] problem take_name(std::string &name, const char *value, const char *refused)
{
    if (*value == '\0')
        return refused;
    name = value;
    return {};
}

// One option: its short form, its long one and whether it takes a value,
// and how it is taken (`value` null for an option without one): why the
// value cannot be used, or none when it was taken.
struct option_row {
    char short_form;       // 0: a long form only
    const char *long_form; // null: a short form only
    bool takes_value;
    problem (*take)(launch_options &options, const char *value);
};

// One row per option, in the order an ambiguous abbreviation names its candidates.
constexpr option_row option_rows[] = {
    {'a', nullptr, true, take_path<'A'>},
    {'b', nullptr, true, take_path<'B'>},
    {'h', "help", false, [](launch_options &options, const char *) -> problem { options.help = true; return {}; }},
    {'V', "version", false,
     [](launch_options &options, const char *) -> problem { options.version = true; return {}; }},
    {0, "demo", false, [](launch_options &options, const char *) -> problem { options.demo = true; return {}; }},
    {0, "drive", true,
     [](launch_options &options, const char *value) -> problem {
         const char *equals = std::strchr(value, '=');
         if (!equals || equals - value != 1 || letter_index(value[0]) < 0 || equals[1] == '\0')
             return std::string("--drive wants LETTER=PATH, not '") + value + "'";
         set_drive(options, value[0], equals + 1);
         return {};
     }},
    {0, "default-drive", true,
     [](launch_options &options, const char *value) -> problem {
         std::string letter = value;
         if (letter.size() == 2 && letter[1] == ':')
             letter.pop_back();
         if (letter.size() != 1 || letter_index(letter[0]) < 0)
             return "--default-drive wants a drive letter, not '" + std::string(value) + "'";
         options.default_letter = static_cast<char>('A' + letter_index(letter[0]));
         return {};
     }},
    {0, "retries", true,
     [](launch_options &options, const char *value) -> problem {
         std::optional<int> retries = parse_decimal<int>(value, 1, 100);
         if (!retries)
             return "--retries wants a number from 1 to 100, not '" + std::string(value) + "'";
         options.retries = *retries;
         return {};
     }},
    {0, "disk-types", true,
     [](launch_options &options, const char *value) -> problem {
         std::optional<disk_types> types = parse_disk_types(value);
         if (!types)
             return std::string("--disk-types wants SIDE0,SIDE1, two sizes in sectors from 1 to 65535, "
                                "the first the smaller, not '") + value + "'";
         options.types = *types;
         return {};
     }},
    {0, "quiet", false,
     [](launch_options &options, const char *) -> problem { options.reports.quiet = true; return {}; }},
    {0, "status-line", false,
     [](launch_options &options, const char *) -> problem { options.reports.status_line = true; return {}; }},
    {0, "title", false,
     [](launch_options &options, const char *) -> problem { options.reports.title = true; return {}; }},
    {0, "log", true,
     [](launch_options &options, const char *value) {
         return take_name(options.reports.log_path, value, "--log wants a file name");
     }},
    {0, "beep", true,
     [](launch_options &options, const char *value) -> problem {
         if (std::strcmp(value, "fail") == 0)
             options.reports.beep = beep_on::failure;
         else if (std::strcmp(value, "change") == 0)
             options.reports.beep = beep_on::change;
         else
             return "--beep wants fail or change, not '" + std::string(value) + "'";
         return {};
     }},
    {0, "terminal", true,
     [](launch_options &options, const char *value) -> problem {
         if (std::strcmp(value, "ansi") == 0)
             options.screen = screen_kind::ansi;
         else if (std::strcmp(value, "vt52") == 0)
             options.screen = screen_kind::vt52;
         else
             return "--terminal wants ansi or vt52, not '" + std::string(value) + "'";
         return {};
     }},
    {0, "read", true,
     [](launch_options &options, const char *value) -> problem {
         std::optional<read_start> start = parse_read(value);
         if (!start)
             return "--read wants LETTER:FIRST[+COUNT|-LAST], a drive A or B and sector numbers from 0 to "
                    "65535, such as B:100+10 or B:100-109, not '" + std::string(value) + "'";
         read_request &request = options.requested_read;
         request.letter = start->letter;
         request.first_sector = start->first_sector;
         request.count = start->count;
         request.text = value;
         return {};
     }},
    {0, "side", true,
     [](launch_options &options, const char *value) -> problem {
         if (std::strcmp(value, "0") != 0 && std::strcmp(value, "1") != 0)
             return "--side wants 0 or 1, not '" + std::string(value) + "'";
         options.requested_read.side = value[0];
         return {};
     }},
    {0, "passes", true,
     [](launch_options &options, const char *value) -> problem {
         std::optional<std::uint64_t> passes = parse_decimal(value, 1, UINT64_MAX);
         if (!passes)
             return "--passes wants a number from 1 up, not '" + std::string(value) + "'";
         options.requested_read.limits.passes = *passes;
         return {};
     }},
    {0, "for", true,
     [](launch_options &options, const char *value) -> problem {
         constexpr std::uint64_t year_s = 8760ULL * 3600;
         std::optional<std::chrono::seconds> duration = parse_duration(value, 1, year_s);
         if (!duration)
             return "--for wants a time from 1s to 8760h (a year) such as 90s, 45m, 8h or 1h30m, not '" +
                    std::string(value) + "'";
         options.requested_read.limits.duration = *duration;
         return {};
     }},
    {0, "report", true,
     [](launch_options &options, const char *value) -> problem {
         // Each --report adds its log, rather than the last replacing the others.
         std::string path;
         if (problem refused = take_name(path, value, "--report wants a log file"))
             return refused;
         options.report_paths.push_back(path);
         return {};
     }},
    {0, "json", false,
     [](launch_options &options, const char *) -> problem { options.report_json = true; return {}; }},
    {0, "svg", true,
     [](launch_options &options, const char *value) {
         return take_name(options.svg_path, value, "--svg wants a file name");
     }},
    {0, "scan", true,
     [](launch_options &options, const char *value) -> problem {
         std::optional<scan_target> target = parse_scan_target(value);
         if (!target)
             return "--scan wants LETTER[:FIRST[+COUNT|-LAST]], a drive letter and sector numbers, COUNT from 1, "
                    "such as A, B:1000+500 or B:1000-1499, not '" + std::string(value) + "'";
         options.scan.letter = target->letter;
         options.scan.first = target->first;
         options.scan.count = target->count;
         return {};
     }},
    {0, "map", true,
     [](launch_options &options, const char *value) {
         return take_name(options.scan.map_path, value, "--map wants a file name");
     }},
    {0, "tracks", true,
     [](launch_options &options, const char *value) -> problem {
         parsed_track_list parsed = parse_track_list(value);
         if (parsed.trouble)
             return "--tracks wants cylinders and ranges such as 0,40,79 or 0-3, not '" + std::string(value) +
                    "': " + parsed.trouble.why;
         options.scan.tracks = std::move(parsed.list);
         return {};
     }},
    {0, "head", true,
     [](launch_options &options, const char *value) -> problem {
         if (std::strcmp(value, "0") != 0 && std::strcmp(value, "1") != 0)
             return "--head wants 0 or 1, not '" + std::string(value) + "'";
         options.track_head = value[0] - '0';
         return {};
     }},
    {0, "per-sector", false,
     [](launch_options &options, const char *) -> problem { options.per_sector = true; return {}; }},
};

constexpr int option_count = static_cast<int>(std::size(option_rows));

// What getopt_long answers for the row at `index`: its short form, or for
// an option with a long form only a number past every character.
constexpr int answer_of(int index)
{
    return option_rows[index].short_form ? option_rows[index].short_form : 256 + index;
}

// '+': the options end at the first argument that is not one, as POSIX has
// it, so argv is never reordered and a stray argument anywhere is refused.
// ':': a missing value comes back as ':', and getopt prints nothing itself.
constexpr auto short_options = [] {
    std::array<char, 3 + 2 * option_count> text{'+', ':'};
    std::size_t at = 2;
    for (const option_row &row : option_rows)
        if (row.short_form) {
            text[at++] = row.short_form;
            if (row.takes_value)
                text[at++] = ':';
        }
    return text;
}();

// The rows with a long form, as getopt_long takes them: ended by a row of zeros.
constexpr auto long_options = [] {
    std::array<option, option_count + 1> table{};
    std::size_t at = 0;
    for (int i = 0; i < option_count; ++i)
        if (option_rows[i].long_form)
            table[at++] = {option_rows[i].long_form, option_rows[i].takes_value ? required_argument : no_argument,
                           nullptr, answer_of(i)};
    return table;
}();

// The row of the option that getopt answered with `which`; null for one it does not know.
const option_row *row_of(int which)
{
    for (int i = 0; i < option_count; ++i)
        if (answer_of(i) == which)
            return &option_rows[i];
    return nullptr;
}

// The option with a long form that getopt answers with `which`; null for -a, -b and the unknown.
const option_row *long_option(int which)
{
    const option_row *row = row_of(which);
    return row && row->long_form ? row : nullptr;
}

// What --report, a program of its own over a log, takes beside it; every
// other option sets up a test it does not run.
bool goes_with_report(const option_row &row)
{
    for (const char *taken : {"report", "svg", "json", "help", "version"})
        if (row.long_form && std::strcmp(row.long_form, taken) == 0)
            return true;
    return false;
}

// The option as the messages name it: "-a", or the long name in full.
std::string name_of(int which)
{
    const option_row *row = long_option(which);
    return row ? std::string("--") + row->long_form : std::string("-") + static_cast<char>(which);
}

// Why getopt answered '?' for `arg`, the argument it stopped at: an option
// it does not know, a long one that takes no value given one, or the start
// of more than one long option.
std::string not_an_option(const char *arg)
{
    if (optopt != 0 && long_option(optopt))
        return name_of(optopt) + " takes no value";
    if (optopt != 0)
        return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
    std::string_view typed = std::string_view(arg + 2).substr(0, std::strcspn(arg + 2, "="));
    std::string candidates;
    int count = 0;
    for (const option *o = long_options.data(); o->name; ++o)
        if (std::string_view(o->name).starts_with(typed))
            candidates += (count++ ? ", --" : "--") + std::string(o->name);
    if (count > 1 && !typed.empty())
        return "ambiguous option '--" + std::string(typed) + "' (" + candidates + ")";
    return "unknown option '" + std::string(arg) + "'";
}

// The value of the option just read, when it came as the next argument and
// is itself an option: `--log --quiet` has forgotten the file name rather
// than naming a file "--quiet".  Attached, as in --log=-x or -a-x, it is a value.
bool value_is_an_option(char **argv)
{
    return optarg && optarg == argv[optind - 1] && optarg[0] == '-' && optarg[1] != '\0';
}

std::string option_for_a_value(int which)
{
    std::string name = name_of(which);
    std::string attached = name.size() == 2 ? name + "VALUE" : name + "=VALUE";
    return name + " wants a value, not the option '" + optarg + "'; a value that starts with '-' goes as " +
           attached;
}

} // namespace

std::optional<scan_target> parse_scan_target(std::string_view text)
{
    if (text.empty() || letter_index(text[0]) < 0 || (text.size() > 1 && text[1] != ':'))
        return std::nullopt;
    scan_target target;
    target.letter = static_cast<char>('A' + letter_index(text[0]));
    if (text.size() == 1)
        return target;
    // A COUNT of 0 reads nothing, and the end of a range, FIRST+COUNT, must fit in 64 bits.
    std::optional<sector_range> range = parse_sector_range(text.substr(2), UINT64_MAX, UINT64_MAX);
    if (!range || (range->count && (*range->count == 0 || *range->count > UINT64_MAX - range->first)))
        return std::nullopt;
    target.first = range->first;
    target.count = range->count;
    return target;
}

screen_kind screen_for_term(const char *term)
{
    std::string_view name = term ? term : "";
    bool vt52 = name.starts_with("vt52") && (name.size() == 4 || name[4] == '-' || name[4] == '+');
    return vt52 ? screen_kind::vt52 : screen_kind::ansi;
}

launch_options parse_options(int argc, char **argv)
{
    launch_options options;
    options.screen = screen_for_term(std::getenv("TERM"));

    // 0, not 1: glibc then starts afresh, also inside a cluster of short
    // options that an earlier parse left half read.
    optind = 0;
    opterr = 0;
    int which;
    std::string not_for_report; // the first option given that --report does not take
    for (bool more = true; more && !options.error;) {
        which = getopt_long(argc, argv, short_options.data(), long_options.data(), nullptr);
        if (which == -1) {
            // The names after --report LOG are logs too, where an option may
            // follow them again; everything else cf is told comes with an
            // option, after "--" too.
            more = !options.report_paths.empty() && optind < argc && std::strcmp(argv[optind - 1], "--") != 0;
            if (more) {
                std::string path;
                options.error = take_name(path, argv[optind++], "--report wants a log file, not an empty name");
                options.report_paths.push_back(path);
            }
        } else if (which == '?') {
            options.error = not_an_option(argv[optind - 1]);
        } else if (which == ':') {
            options.error = name_of(optopt) + " wants a value";
        } else if (value_is_an_option(argv)) {
            options.error = option_for_a_value(which);
        } else {
            options.error = row_of(which)->take(options, optarg);
            if (not_for_report.empty() && !goes_with_report(*row_of(which)))
                not_for_report = name_of(which);
        }
    }
    if (!options.error && !options.report_paths.empty())
        for (; optind < argc && !options.error; ++optind) {
            std::string path;
            options.error = take_name(path, argv[optind], "--report wants a log file, not an empty name");
            options.report_paths.push_back(path);
        }
    if (!options.error && optind < argc)
        options.error = std::string("unexpected argument '") + argv[optind] + "': paths go with -a, -b or --drive";
    if (!options.error && !options.report_paths.empty() && !not_for_report.empty())
        options.error = not_for_report + " does not go with --report, which reads logs and takes only --svg and --json";
    if (!options.error && options.report_json && options.svg_path == "-")
        options.error = "--json and --svg - would both write to standard output: name a file for --svg";
    if (!options.error && options.report_json && options.report_paths.empty())
        options.error = "--json writes the report of --report LOG";
    const read_request &request = options.requested_read;
    const scan_request &scan = options.scan;
    if (!options.error && scan.letter && request.letter)
        options.error = "--scan and --read do not go together: a scan reads the whole range, --read loops on a run";
    if (!options.error && !scan.map_path.empty() && !scan.letter)
        options.error = "--map goes with --scan";
    if (!options.error && !request.letter && !scan.letter &&
        (request.side || request.limits.passes || request.limits.duration.count()))
        options.error = request.side ? "--side goes with --read" : "--passes and --for go with --read or --scan";
    if (!options.error && scan.letter && request.side)
        options.error = "--side goes with --read, not --scan, which reads both sides";
    if (!options.error && scan.tracks && !scan.letter)
        options.error = "--tracks goes with --scan";
    if (!options.error && options.track_head && !scan.tracks)
        options.error = "--head goes with --tracks";
    if (!options.error && scan.tracks && (scan.first || scan.count))
        options.error = "--tracks reads whole tracks of the medium, not a range of --scan LETTER:FIRST+COUNT";
    if (scan.tracks && options.track_head)
        options.scan.tracks->head = *options.track_head;
    if (scan.letter) {
        options.scan.passes = request.limits.passes ? std::optional<std::uint64_t>(request.limits.passes) : std::nullopt;
        options.scan.duration = request.limits.duration;
    }

    if (!options.error && !options.svg_path.empty() && options.report_paths.empty())
        options.error = "--svg draws a log read with --report LOG";

    for (int i = 0; i < 2; ++i)
        if (!options.paths[i])
            options.paths[i] = options.demo ? demo_paths[i] : built_in_paths[i];

    if (!options.error && scan.letter && !options.paths[letter_index(scan.letter)])
        options.error = std::string("--scan ") + scan.letter + ": there is no drive " + scan.letter +
                        ": (name one with --drive " + scan.letter + "=PATH)";

    int default_index = letter_index(options.default_letter);
    if (!options.error && !options.paths[default_index])
        options.error = std::string("the default drive ") + options.default_letter + ": is not in the drive table";
    return options;
}

} // namespace linux_layer
