// The launcher's command line as getopt_long reads it, in cf's own messages.
#include "launcher/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using linux_layer::launch_options;

// A command line that outlives the parse, as argv does.
struct command_line {
    explicit command_line(std::vector<std::string> args) : words(std::move(args))
    {
        words.insert(words.begin(), "cf");
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
    }
    launch_options parse() { return linux_layer::parse_options(static_cast<int>(words.size()), argv.data()); }

    std::vector<std::string> words;
    std::vector<char *> argv;
};

launch_options parse(std::vector<std::string> args) { return command_line(std::move(args)).parse(); }

TEST(options, a_value_comes_attached_or_as_the_next_argument)
{
    EXPECT_EQ(*parse({"-b/tmp/x"}).paths[1], "/tmp/x");
    EXPECT_EQ(*parse({"-b", "/tmp/x"}).paths[1], "/tmp/x");
    EXPECT_EQ(*parse({"-b=/tmp/x"}).paths[1], "=/tmp/x"); // a short option's value is all that follows it
    EXPECT_EQ(*parse({"-a-x"}).paths[0], "-x");
    EXPECT_EQ(parse({"--log=-x"}).reports.log_path, "-x");
    EXPECT_EQ(parse({"--log", "x.jsonl"}).reports.log_path, "x.jsonl");
    EXPECT_EQ(*parse({"--drive=C=sim:"}).paths[2], "sim:");
}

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

TEST(options, retries_take_leading_zeros_at_any_length)
{
    const std::pair<const char *, int> cases[] = {{"1", 1}, {"005", 5}, {"0100", 100}, {"00000000000000000000007", 7}};
    for (auto [text, tries] : cases) {
        launch_options options = parse({"--retries", text});
        EXPECT_EQ(options.error, "") << text;
        EXPECT_EQ(options.retries, tries) << text;
    }
    EXPECT_EQ(parse({"--retries", "0101"}).error, "--retries wants a number from 1 to 100, not '0101'");
}

TEST(options, double_dash_ends_the_options)
{
    launch_options options = parse({"--demo", "--"});
    EXPECT_EQ(options.error, "");
    EXPECT_TRUE(options.demo);
}

struct refusal {
    std::vector<std::string> args;
    std::string says;
};

TEST(options, refusals_name_the_argument)
{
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
        {{"--t=ansi"}, "ambiguous option '--t' (--title, --terminal)"},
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
        EXPECT_EQ(options.error, c.says) << testing::PrintToString(c.args);
        EXPECT_EQ(options.reports.log_path, "") << testing::PrintToString(c.args);
    }
}

TEST(options, argv_is_left_in_its_order)
{
    command_line line({"x", "--demo"});
    line.parse();
    EXPECT_EQ(std::string(line.argv[1]), "x");
    EXPECT_EQ(std::string(line.argv[2]), "--demo");
}

TEST(options, each_parse_starts_afresh)
{
    // The first stops inside "-xV", with V still to read; the next must not read it.
    command_line stopped({"-xV"});
    EXPECT_NE(stopped.parse().error, "");
    launch_options fresh = parse({});
    EXPECT_EQ(fresh.error, "");
    EXPECT_FALSE(fresh.version);
    // And one that ended at a leftover argument leaves no later parse short.
    EXPECT_NE(parse({"--demo", "x", "y"}).error, "");
    EXPECT_TRUE(parse({"--quiet", "--demo"}).demo);
}

} // namespace
