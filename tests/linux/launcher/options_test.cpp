// The launcher's command line as getopt_long reads it, in cf's own messages.
#include "launcher/options.h"
#include "launcher/read_clipping.h"
#include "launcher/read_keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using linux_layer::launch_options;

// A command line that outlives the parse, as argv does.
struct command_line {
    // The order matters: argv points into the strings of `words`, and inserting "cf" later would
    // move them and leave those pointers dangling.
    explicit command_line(std::vector<std::string> args) : words(std::move(args))
    {
        words.insert(words.begin(), "cf");
        for (std::string &word : words)
            argv.push_back(word.data());
        // Ends argv as main's does; the null is not counted, since parse() takes argc from
        // `words`.
        argv.push_back(nullptr);
    }
    launch_options parse() { return linux_layer::parse_options(static_cast<int>(words.size()), argv.data()); }

    // Owns the text argv points into, so it must not change once argv is built.
    std::vector<std::string> words;
    std::vector<char *> argv;
};

// The command line dies with this call, so a result that kept a pointer into argv would dangle by
// the time a test reads it.
launch_options parse(std::vector<std::string> args) { return command_line(std::move(args)).parse(); }

TEST(options, a_value_comes_attached_or_as_the_next_argument)
{
    EXPECT_EQ(*parse({"-b/tmp/x"}).paths[1], "/tmp/x");
    EXPECT_EQ(*parse({"-b", "/tmp/x"}).paths[1], "/tmp/x");
    EXPECT_EQ(*parse({"-b=/tmp/x"}).paths[1], "=/tmp/x"); // a short option's value is all that follows it
    // An attached value may begin with a dash; only as a separate argument would "-x" be taken for
    // an option.
    EXPECT_EQ(*parse({"-a-x"}).paths[0], "-x");
    EXPECT_EQ(parse({"--log=-x"}).reports.log_path, "-x");
    EXPECT_EQ(parse({"--log", "x.jsonl"}).reports.log_path, "x.jsonl");
    // The first '=' ends the option's name, the second belongs to the value: drive C, the third
    // path, gets "sim:".
    EXPECT_EQ(*parse({"--drive=C=sim:"}).paths[2], "sim:");
}

// An abbreviation needs just enough letters to be the only match: --te and --ti are enough, where
// --t alone fits --title, --terminal and --tracks. Short options without values can share one
// dash, as in -hV.
TEST(options, unique_abbreviations_and_short_forms)
{
    EXPECT_TRUE(parse({"--dem"}).demo);
    EXPECT_EQ(parse({"--def", "B"}).default_letter, 'B');
    EXPECT_EQ(parse({"--te=vt52"}).screen, linux_layer::screen_kind::vt52);
    EXPECT_TRUE(parse({"--ti"}).reports.title);
    EXPECT_TRUE(parse({"-V"}).version);
    EXPECT_TRUE(parse({"--vers"}).version);
    launch_options both = parse({"-hV"});
    EXPECT_TRUE(both.help && both.version);
}

// The name must be exactly "vt52" or go on with '-' or '+', which is why vt520 is not one of its
// variants. Case counts, and an empty or unset TERM gives ansi.
TEST(options, term_chooses_vt52_for_a_vt52_and_its_variants)
{
    using linux_layer::screen_kind;
    const std::pair<const char *, screen_kind> cases[] = {
        {"vt52", screen_kind::vt52},    {"vt52-basic", screen_kind::vt52}, {"vt52+arrows", screen_kind::vt52},
        {"xterm", screen_kind::ansi},   {"vt520", screen_kind::ansi},      {"vt100", screen_kind::ansi},
        {"VT52", screen_kind::ansi},    {"xvt52", screen_kind::ansi},      {"", screen_kind::ansi},
        {nullptr, screen_kind::ansi},
    };
    for (auto [term, kind] : cases)
        EXPECT_EQ(linux_layer::screen_for_term(term), kind) << (term ? term : "(unset)");
}

// TERM is only the default: --terminal says what the user wants, either way.
TEST(options, terminal_option_wins_over_term)
{
    using linux_layer::screen_kind;
    const char *before = std::getenv("TERM");
    // Copied at once, because setenv may invalidate what getenv returned; after this, `before`
    // only tells whether TERM was set at all.
    std::string saved = before ? before : "";
    setenv("TERM", "vt52", 1);
    EXPECT_EQ(parse({}).screen, screen_kind::vt52);
    EXPECT_EQ(parse({"--terminal", "ansi"}).screen, screen_kind::ansi);
    setenv("TERM", "xterm-256color", 1);
    EXPECT_EQ(parse({}).screen, screen_kind::ansi);
    EXPECT_EQ(parse({"--terminal", "vt52"}).screen, screen_kind::vt52);
    // The environment is shared by the whole process, so later tests need TERM as it was; a
    // variable that was unset is removed, not left empty.
    if (before)
        setenv("TERM", saved.c_str(), 1);
    else
        unsetenv("TERM");
}

// The value is what the limit applies to, not the number of digits: "0100" is 100 and passes,
// "0101" is 101 and is refused, quoted as it was typed.
TEST(options, retries_take_leading_zeros_at_any_length)
{
    const std::pair<const char *, int> cases[] = {{"1", 1}, {"005", 5}, {"0100", 100}, {"00000000000000000000007", 7}};
    for (auto [text, tries] : cases) {
        launch_options options = parse({"--retries", text});
        EXPECT_EQ(options.error.why, "") << text;
        EXPECT_EQ(options.retries, tries) << text;
    }
    EXPECT_EQ(parse({"--retries", "0101"}).error.why, "--retries wants a number from 1 to 100, not '0101'");
}

// A closing "--" with nothing after it is no error, and the options before it still count.
TEST(options, double_dash_ends_the_options)
{
    launch_options options = parse({"--demo", "--"});
    EXPECT_EQ(options.error.why, "");
    EXPECT_TRUE(options.demo);
}

struct refusal {
    std::vector<std::string> args;
    std::string says;
};

// Each message must name what the user has to correct. In a cluster that is the letter (-hx gives
// '-x'), for an unknown long option the whole word with its value, and for an abbreviation the
// full name, so --lo is answered as --log. Of several faults the first one found is reported.
TEST(options, refusals_name_the_argument)
{
    // The hint closing the messages about a value that looks like an option; the form after it
    // depends on how the option is written, --log=VALUE for a long one and -aVALUE for a short
    // one.
    const std::string apart = "; a value that starts with '-' goes as ";
    const refusal cases[] = {
        {{"x"}, "unexpected argument 'x': paths go with -a, -b or --drive"},
        {{"--demo", "x", "--quiet"}, "unexpected argument 'x': paths go with -a, -b or --drive"},
        {{"--", "--demo"}, "unexpected argument '--demo': paths go with -a, -b or --drive"},
        {{"-"}, "unexpected argument '-': paths go with -a, -b or --drive"},
        {{"--fast"}, "unknown option '--fast'"},
        {{"--fast=1"}, "unknown option '--fast=1'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-hx"}, "unknown option '-x'"},
        {{"--=x"}, "unknown option '--=x'"},
        {{"--de"}, "ambiguous option '--de' (--demo, --default-drive)"},
        {{"--t=ansi"}, "ambiguous option '--t' (--title, --terminal, --tracks)"},
        {{"--demo=1"}, "--demo takes no value"},
        {{"--help=1"}, "--help takes no value"},
        {{"-a"}, "-a wants a value"},
        {{"--lo"}, "--log wants a value"},
        {{"--log", "--quiet"}, "--log wants a value, not the option '--quiet'" + apart + "--log=VALUE"},
        {{"-a", "-b"}, "-a wants a value, not the option '-b'" + apart + "-aVALUE"},
        {{"--dr", "-xC=sim:"}, "--drive wants a value, not the option '-xC=sim:'" + apart + "--drive=VALUE"},
    };
    for (const refusal &c : cases) {
        launch_options options = parse(c.args);
        EXPECT_EQ(options.error.why, c.says) << testing::PrintToString(c.args);
        // "--log --quiet" must not leave a log named "--quiet" behind in the refused options.
        EXPECT_EQ(options.reports.log_path, "") << testing::PrintToString(c.args);
    }
}

// A read from the command line becomes the keys a user would type: drive letter, side if given, S
// and the first sector, N and the count if given, then R.
TEST(options, read_types_drive_side_first_sector_and_count)
{
    struct typed {
        std::vector<std::string> args;
        std::string keys;
    };
    // A range counts both its ends: 100-119 is 119 - 100 + 1 = 20 sectors, and 7-7 is 1. Leading
    // zeros go, an explicit count of 0 is still typed as N0, and without a count there is no N at
    // all. When --read is repeated, nothing of the earlier one survives, not even its count.
    const typed cases[] = {
        {{"--read", "B:100"}, "BS100\nR"},
        {{"--read", "a:0+18"}, "AS0\nN18\nR"},
        {{"--read=B:00065535+0", "--side", "1"}, "B1S65535\nN0\nR"},
        {{"--read", "B:1+5", "--read", "A:2"}, "AS2\nR"}, // the last one counts, whole
        {{"--read", "B:100-119"}, "BS100\nN20\nR"},
        {{"--read", "B:7-7"}, "BS7\nN1\nR"},
        {{"--read", "A:1-65535"}, "AS1\nN65535\nR"},
    };
    for (const typed &c : cases) {
        launch_options options = parse(c.args);
        EXPECT_EQ(options.error.why, "") << testing::PrintToString(c.args);
        EXPECT_EQ(linux_layer::read_keys(options.requested_read), c.keys) << testing::PrintToString(c.args);
    }
}

TEST(options, limits_of_the_read)
{
    // One second in nanoseconds, the unit in which the parsed duration is counted.
    constexpr long long s = 1000000000LL;
    // A bare number means seconds. Parts add up and a smaller unit may pass 59: 1h90m is 3600 +
    // 5400 = 9000 s. The limit holds for the sum, so 8759h60m, exactly 8760h, is still taken, and
    // a part may be zero as long as the sum is not.
    const std::pair<const char *, long long> durations[] = {
        {"90s", 90 * s}, {"45m", 45 * 60 * s}, {"8h", 8 * 3600 * s}, {"5", 5 * s}, {"8760h", 8760 * 3600 * s},
        {"1h30m", 5400 * s}, {"2h5m30s", 7530 * s}, {"1m30s", 90 * s}, {"1h90m", 9000 * s}, {"0h5s", 5 * s},
        {"8759h60m", 8760 * 3600 * s}};
    for (auto [text, ns] : durations) {
        launch_options options = parse({"--read", "B:0", "--for", text});
        EXPECT_EQ(options.error.why, "") << text;
        EXPECT_EQ(options.requested_read.limits.duration.count(), ns) << text;
    }
    // 18446744073709551615 is the largest 64-bit number; one more is refused in the test below.
    launch_options both = parse({"--read", "B:0", "--passes", "18446744073709551615", "--for", "1"});
    EXPECT_EQ(both.requested_read.limits.passes, 18446744073709551615u);
    EXPECT_EQ(both.requested_read.limits.duration.count(), s);
}

// The rows sit close to what is accepted, so a loosened rule shows up as a missing message. The
// last three give limits without the option they belong to.
TEST(options, read_and_its_limits_refused)
{
    const std::string read_form = "--read wants LETTER:FIRST[+COUNT|-LAST], a drive A or B and sector numbers from 0 "
                                  "to 65535, such as B:100+10 or B:100-109, not '";
    const std::string duration_form =
        "--for wants a time from 1s to 8760h (a year) such as 90s, 45m, 8h or 1h30m, not '";
    // Sector numbers and counts both end at 65535, which is why 0-65535 is refused: it is 65536
    // sectors, while 1-65535 fits. For times, units must go from large to small, each at most once
    // and with its letter. In the row with 18446744073709551615s, adding the hour's 3600 s in 64
    // bits would wrap round to 3599 s, a time that looks valid.
    const refusal cases[] = {
        {{"--read", "C:1"}, read_form + "C:1'"},
        {{"--read", "B100"}, read_form + "B100'"},
        {{"--read", "B:"}, read_form + "B:'"},
        {{"--read", "B:x"}, read_form + "B:x'"},
        {{"--read", "B:+1"}, read_form + "B:+1'"},
        {{"--read", "B:1+"}, read_form + "B:1+'"},
        {{"--read", "B:1+2+3"}, read_form + "B:1+2+3'"},
        {{"--read", "B:65536"}, read_form + "B:65536'"},
        {{"--read", "B:1+65536"}, read_form + "B:1+65536'"},
        {{"--read", "B: 1"}, read_form + "B: 1'"},
        {{"--read=-1"}, read_form + "-1'"},
        {{"--read", "B:1-"}, read_form + "B:1-'"},
        {{"--read", "B:-5"}, read_form + "B:-5'"},
        {{"--read", "B:5-4"}, read_form + "B:5-4'"}, // backwards
        {{"--read", "B:1-2-3"}, read_form + "B:1-2-3'"},
        {{"--read", "B:1+2-3"}, read_form + "B:1+2-3'"},
        {{"--read", "B:1-65536"}, read_form + "B:1-65536'"},
        {{"--read", "B:0-65535"}, read_form + "B:0-65535'"}, // 65536 sectors
        {{"--read", "B:1", "--side", "2"}, "--side wants 0 or 1, not '2'"},
        {{"--read", "B:1", "--passes", "0"}, "--passes wants a number from 1 up, not '0'"},
        {{"--read", "B:1", "--passes", "18446744073709551616"},
         "--passes wants a number from 1 up, not '18446744073709551616'"},
        {{"--read", "B:1", "--for", "0"}, duration_form + "0'"},
        {{"--read", "B:1", "--for", "8761h"}, duration_form + "8761h'"},
        {{"--read", "B:1", "--for", "1.5h"}, duration_form + "1.5h'"},
        {{"--read", "B:1", "--for", "2d"}, duration_form + "2d'"},
        {{"--read", "B:1", "--for", "h"}, duration_form + "h'"},
        {{"--read", "B:1", "--for", "1 h"}, duration_form + "1 h'"},
        {{"--read", "B:1", "--for", "1h30"}, duration_form + "1h30'"},
        {{"--read", "B:1", "--for", "30m1h"}, duration_form + "30m1h'"},
        {{"--read", "B:1", "--for", "1h1h"}, duration_form + "1h1h'"},
        {{"--read", "B:1", "--for", "0h0m0s"}, duration_form + "0h0m0s'"},
        {{"--read", "B:1", "--for", "8760h1s"}, duration_form + "8760h1s'"},
        {{"--read", "B:1", "--for", "18446744073709551615s1h"}, duration_form + "18446744073709551615s1h'"},
        {{"--read", "B:1", "--for", "1h-30m"}, duration_form + "1h-30m'"},
        {{"--side", "1"}, "--side goes with --read"},
        {{"--passes", "5"}, "--passes and --for go with --read or --scan"},
        {{"--for", "8h"}, "--passes and --for go with --read or --scan"},
    };
    for (const refusal &c : cases)
        EXPECT_EQ(parse(c.args).error.why, c.says) << testing::PrintToString(c.args);
}

// Clipping is no error: the options are accepted, and the note tells how the request differs from
// what will be read. It is empty when nothing changes.
TEST(options, what_the_range_rules_change_is_said_in_one_line)
{
    struct clipped {
        std::vector<std::string> args;
        std::string says;
    };
    // The start is moved first, then the count is held to 100, then to the end of the side.
    // 1200+500 becomes 100 sectors and then 1223 - 1200 + 1 = 24; 5000+2 starts at 1223, where
    // only 1 sector is left. The rows without a note touch the limits exactly: 1213 + 11 - 1 =
    // 1223, and 2380 + 11 - 1 = 2390 on side 1.
    const clipped cases[] = {
        {{"--read", "B:100+200"}, "cf: --read B:100+200: 200 sectors is more than 100; reading 100\n"},
        {{"--read", "B:100-399"}, "cf: --read B:100-399: 300 sectors is more than 100; reading 100\n"},
        {{"--read", "B:1200+50"}, "cf: --read B:1200+50: 50 sectors from 1200 pass the last sector, 1223; reading 24\n"},
        {{"--read", "B:1200+500"},
         "cf: --read B:1200+500: 500 sectors is more than 100, and from 1200 pass the last sector, 1223; "
         "reading 24\n"},
        {{"--read", "A:5000"}, "cf: --read A:5000: sector 5000 is past the last, 1223; reading from 1223\n"},
        {{"--read", "A:5000+2"},
         "cf: --read A:5000+2: sector 5000 is past the last, 1223; reading from 1223; 2 sectors from 1223 pass the "
         "last sector, 1223; reading 1\n"},
        {{"--read", "B:2380+11", "--side", "1"}, ""}, // side 1 ends at 2390
        {{"--read", "B:1213+11"}, ""},
        {{"--read", "B:100+100"}, ""},
        {{"--read", "B:1223"}, ""},
        {{"--read", "B:5+0"}, ""},
        {{"--demo"}, ""},
    };
    for (const clipped &c : cases) {
        launch_options options = parse(c.args);
        // A refused command line has no read worth clipping, so the test ends here instead of
        // comparing a note.
        ASSERT_EQ(options.error.why, "") << testing::PrintToString(c.args);
        EXPECT_EQ(linux_layer::read_clipping_note(options.requested_read, options.types), c.says)
            << testing::PrintToString(c.args);
    }
    // The disk types of the run are the ones the rules use.
    launch_options pc = parse({"--read", "B:2870+20", "--side", "1", "--disk-types", "1440,2880"});
    // With these types side 1 ends at 2879, not 2390: 2879 - 2870 + 1 = 10 sectors are left of the
    // 20.
    EXPECT_EQ(linux_layer::read_clipping_note(pc.requested_read, pc.types),
              "cf: --read B:2870+20: 20 sectors from 2870 pass the last sector, 2879; reading 10\n");
}

// GNU getopt_long by default moves arguments that are not options behind the options, which would
// turn this line into "--demo x". The caller's argv must come back as it was.
TEST(options, argv_is_left_in_its_order)
{
    command_line line({"x", "--demo"});
    line.parse();
    EXPECT_EQ(std::string(line.argv[1]), "x");
    EXPECT_EQ(std::string(line.argv[2]), "--demo");
}

// getopt_long keeps its place in globals between calls, so a parse that ends early could leave a
// half-read argument or a late starting index to the next one.
TEST(options, each_parse_starts_afresh)
{
    // The first stops inside "-xV", with V still to read; the next must not read it.
    command_line stopped({"-xV"});
    EXPECT_NE(stopped.parse().error.why, "");
    launch_options fresh = parse({});
    EXPECT_EQ(fresh.error.why, "");
    EXPECT_FALSE(fresh.version);
    // And one that ended at a leftover argument leaves no later parse short.
    EXPECT_NE(parse({"--demo", "x", "y"}).error.why, "");
    // --demo is the second option here, so it is found only if the parse began at the first
    // argument.
    EXPECT_TRUE(parse({"--quiet", "--demo"}).demo);
}

// --svg needs a log to draw, and "--report=" counts as a value that is given but empty, which is
// refused with a message of its own.
TEST(options, report_reads_a_log_and_svg_goes_with_it)
{
    launch_options both = parse({"--report", "night.jsonl", "--svg=night.svg"});
    EXPECT_EQ(both.error.why, "");
    EXPECT_EQ(both.report_paths, std::vector<std::string>{"night.jsonl"});
    EXPECT_EQ(both.svg_path, "night.svg");
    EXPECT_EQ(parse({"--svg", "night.svg"}).error.why, "--svg draws a log read with --report LOG");
    EXPECT_EQ(parse({"--report="}).error.why, "--report wants a log file");
}

// The report's grammar: the logs after --report and those of a repeated
// --report, in the order given; --json beside a picture file, never beside
// a picture on standard output.
TEST(options, report_takes_several_logs_and_json)
{
    using logs = std::vector<std::string>;
    // `read` and `json` are compared only in rows whose `error` is empty; in the others they say
    // nothing about the result. An option among the logs does not end their list: in the third row
    // "b" still joins "a" after "--svg -", where "-" stands for standard output.
    struct grammar_case {
        std::vector<std::string> args;
        logs read;
        bool json;
        std::string error;
    } cases[] = {
        {{"--report", "a", "b", "c"}, {"a", "b", "c"}, false, ""},
        {{"--report", "a", "--report", "b"}, {"a", "b"}, false, ""},
        {{"--report", "a", "--svg", "-", "b"}, {"a", "b"}, false, ""},
        {{"--json", "--report", "a", "b", "--svg", "p.svg"}, {"a", "b"}, true, ""},
        {{"--report", "a", "--json", "--svg", "-"}, {}, true, "--json and --svg - would both write to standard output: name a file for --svg"},
        {{"--json"}, {}, true, "--json writes the report of --report LOG"},
        {{"--report", "a", "b", "--read", "B:1"}, {}, false, "--read does not go with --report, which reads logs and takes only --svg and --json"},
        {{"--report", "a", ""}, {}, false, "--report wants a log file, not an empty name"},
    };
    for (const grammar_case &c : cases) {
        launch_options options = parse(c.args);
        // Adds the command line to any failure below, for the rest of this turn of the loop.
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(options.error.why, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(options.report_paths, c.read);
            EXPECT_EQ(options.report_json, c.json);
        }
    }
}

} // namespace

namespace {

// `letter`, `first` and `count` matter only where `taken` is true; a refused row fills them with
// placeholders.
struct scan_target_case {
    const char *text;
    bool taken;
    char letter;
    std::optional<std::uint64_t> first, count;
};

TEST(options, scan_target_takes_a_letter_and_a_64_bit_range)
{
    // The first sector plus the count must fit in 64 bits: 4294967296 + 18446744069414584319 is
    // 18446744073709551615, the largest such number, and is taken, while 18446744073709551615 + 1
    // would wrap to 0 and is refused. A small letter comes back as a capital. A part that was left
    // out stays empty, which differs from a count of 0, and that is refused.
    const scan_target_case cases[] = {
        {"a", true, 'A', std::nullopt, std::nullopt},
        {"C:5", true, 'C', 5, std::nullopt},
        {"B:4294967296+18446744069414584319", true, 'B', 4294967296ull, 18446744069414584319ull},
        {"B:18446744073709551615+1", false, 0, {}, {}}, // past the last sector number there is
        {"A:0+0", false, 0, {}, {}},
        {"A:", false, 0, {}, {}},
        {"A:+5", false, 0, {}, {}},
        {"A:5+", false, 0, {}, {}},
        {"A5", false, 0, {}, {}},
        {"1:5", false, 0, {}, {}},
        {"A:-1", false, 0, {}, {}},
    };
    for (const scan_target_case &c : cases) {
        std::optional<linux_layer::scan_target> target = linux_layer::parse_scan_target(c.text);
        // Ends the test on a wrong verdict; a rightly refused target then skips the checks below,
        // which would dereference an empty optional.
        ASSERT_EQ(target.has_value(), c.taken) << c.text;
        if (!target)
            continue;
        EXPECT_EQ(target->letter, c.letter) << c.text;
        EXPECT_EQ(target->first, c.first) << c.text;
        EXPECT_EQ(target->count, c.count) << c.text;
    }
}

// Without --passes the field stays empty rather than holding a number, so the scan can tell "not
// given" from any count the user typed. With --scan, the limits --passes and --for are found in
// `scan`, not in the requested read as they are with --read.
TEST(options, scan_passes_default_to_none_given_and_limits_go_with_it)
{
    launch_options plain = parse({"--demo", "--scan", "B"});
    EXPECT_EQ(plain.error.why, "");
    EXPECT_FALSE(plain.scan.passes);
    launch_options limited = parse({"--demo", "--scan", "B:10+5", "--passes", "4", "--for", "1h", "--map", "m"});
    EXPECT_EQ(limited.error.why, "");
    EXPECT_EQ(limited.scan.passes, 4u);
    EXPECT_EQ(limited.scan.duration, std::chrono::hours(1));
    EXPECT_EQ(limited.scan.map_path, "m");
    // The sides cannot be chosen for a scan, so --side is refused instead of being ignored, and
    // the message says why.
    EXPECT_EQ(parse({"--demo", "--scan", "B", "--side", "1"}).error.why,
              "--side goes with --read, not --scan, which reads both sides");
}

} // namespace
