// The tree's direction: the logic includes only the platform header and what
// both platforms share; inside the Linux layer each folder includes only
// folders below it; no header reaches itself again through its includes.
// Static libraries resolve their symbols at the final link, so the link alone
// would not show a call that runs upwards: the includes are read instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The folders of the Linux layer, from the bottom up; a folder may include
// only folders of a lower rank, and its own.
const std::map<std::string, int> linux_ranks = {
    {"text", 0},     {"exits", 0},    {"clock", 0},  {"drives", 1}, {"terminal", 1},
    {"reports", 2},  {"services", 3}, {"review", 3}, {"scan", 3}, {"launcher", 4},
};

// What the Linux layer may take from the logic: the error texts, a leaf, and
// the entry that the launcher calls.
const std::map<std::string, std::string> logic_entries = {
    {"src/error_texts.h", ""},
    {"src/cf.h", "launcher"},
};

std::vector<std::string> includes_of(const fs::path &file)
{
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> found;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, include))
            found.push_back(m[1]);
    return found;
}

bool is_source(const fs::path &p)
{
    return p.extension() == ".cpp" || p.extension() == ".h";
}

// The folder of a file of the Linux layer: "drives" for platform/linux/drives/floppy.cpp.
std::string linux_folder(const fs::path &relative)
{
    auto part = relative.begin();
    std::advance(part, 2); // platform, linux
    std::string first = part->string();
    return std::next(part) == relative.end() ? fs::path(first).stem().string() : first;
}

// Every include that runs against the tree's direction, as "FILE: INCLUDE (why)".
std::vector<std::string> layering_problems(const fs::path &root)
{
    std::vector<std::string> problems;
    auto problem = [&](const fs::path &file, const std::string &include, const std::string &why) {
        problems.push_back(fs::relative(file, root).string() + ": " + include + " (" + why + ")");
    };
    for (const fs::path &top : {root / "src", root / "platform"}) {
        if (!fs::exists(top))
            continue;
        for (const auto &entry : fs::recursive_directory_iterator(top)) {
            if (!entry.is_regular_file() || !is_source(entry.path()))
                continue;
            fs::path relative = fs::relative(entry.path(), root);
            std::string area = relative.begin()->string();
            std::string second = std::next(relative.begin())->string();
            for (const std::string &inc : includes_of(entry.path())) {
                bool from_root = inc.rfind("platform/", 0) == 0 || inc.rfind("src/", 0) == 0;
                if (area == "src") {
                    if (inc != "platform/platform.h" && inc.rfind("platform/shared/", 0) != 0 &&
                        (from_root || !fs::exists(root / "src" / inc)))
                        problem(entry.path(), inc, "the logic includes only its own headers, the platform header and the shared pieces");
                } else if (second == "shared") {
                    if (inc.rfind("platform/shared/", 0) != 0)
                        problem(entry.path(), inc, "the shared pieces include only each other");
                } else if (second == "linux") {
                    std::string folder = linux_folder(relative);
                    auto own = linux_ranks.find(folder);
                    if (own == linux_ranks.end()) {
                        problem(entry.path(), inc, "a folder the layering does not know");
                        continue;
                    }
                    if (inc == "platform/platform.h" || inc.rfind("platform/shared/", 0) == 0)
                        continue;
                    if (auto logic = logic_entries.find(inc); logic != logic_entries.end()) {
                        if (!logic->second.empty() && logic->second != folder)
                            problem(entry.path(), inc, "only " + logic->second + "/ calls into the logic");
                        continue;
                    }
                    if (inc == "build_id.h" && folder == "launcher")
                        continue; // generated at build time
                    std::string target = fs::path(inc).begin()->string();
                    auto theirs = linux_ranks.find(target);
                    if (from_root || theirs == linux_ranks.end() || fs::path(inc).has_parent_path() == false)
                        problem(entry.path(), inc, "the Linux layer names its headers by folder");
                    else if (target != folder && theirs->second >= own->second)
                        problem(entry.path(), inc, folder + "/ may include only folders below it");
                }
            }
        }
    }
    return problems;
}

// A cycle in a graph of the tree's files, as "a -> b -> a", or "".
std::string cycle_in(const std::map<std::string, std::set<std::string>> &edges)
{
    std::map<std::string, int> state; // 1: on the path, 2: done
    std::vector<std::string> path;
    std::string found;
    auto visit = [&](auto &self, const std::string &node) -> void {
        state[node] = 1;
        path.push_back(node);
        if (auto out = edges.find(node); out != edges.end())
            for (const std::string &next : out->second) {
                if (!found.empty())
                    return;
                if (state[next] == 1) {
                    for (const std::string &p : path)
                        found += p + " -> ";
                    found += next;
                    return;
                }
                if (state[next] == 0)
                    self(self, next);
            }
        path.pop_back();
        state[node] = 2;
    };
    for (const auto &[node, targets] : edges)
        if (state[node] == 0 && found.empty())
            visit(visit, node);
    return found;
}

// The includes among the tree's own files, each file and header named by
// `node_of` (its path from the root, without or with its extension).
template <typename Name>
std::map<std::string, std::set<std::string>> include_graph(const fs::path &root, const std::vector<fs::path> &tops,
                                                           bool headers_only, Name node_of)
{
    std::map<std::string, std::set<std::string>> edges;
    auto resolve = [&](const fs::path &from, const std::string &inc) -> std::string {
        for (const fs::path &base : {root, root / "platform" / "linux", from.parent_path()})
            if (fs::exists(base / inc))
                return fs::relative(fs::weakly_canonical(base / inc), root).string();
        return {};
    };
    for (const fs::path &top : tops) {
        if (!fs::exists(top))
            continue;
        for (const auto &entry : fs::recursive_directory_iterator(top)) {
            if (!entry.is_regular_file() || !is_source(entry.path()) ||
                (headers_only && entry.path().extension() != ".h"))
                continue;
            std::string from = node_of(fs::relative(entry.path(), root));
            for (const std::string &inc : includes_of(entry.path()))
                if (std::string to = resolve(entry.path(), inc); !to.empty() && node_of(to) != from)
                    edges[from].insert(node_of(to));
        }
    }
    return edges;
}

// A cycle of includes among the tree's own headers, as "a -> b -> a", or "".
std::string include_cycle(const fs::path &root)
{
    return cycle_in(include_graph(root, {root / "src", root / "platform"}, true,
                                  [](const fs::path &file) { return file.string(); }));
}

// A cycle among the Linux layer's units (a header and its source, named
// without the extension): a source that includes a header whose own source
// includes the first one's header, or a longer ring of such.  No header
// cycle shows it, since the includes that close the ring are in the sources.
// The logic is left out: its continuous read asks the command loop's module
// for the read buffer, whose assertion names that module's own file.
std::string unit_cycle(const fs::path &root)
{
    return cycle_in(include_graph(root, {root / "platform" / "linux", root / "platform" / "shared"}, false,
                                  [](fs::path file) { return file.replace_extension().string(); }));
}

// A small tree of its own, to show that the checks see what they look for.
class scratch_tree : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("cf_layering." + std::to_string(::getpid()) + "." +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string &name, const std::string &text)
    {
        fs::create_directories((root_ / name).parent_path());
        std::ofstream(root_ / name) << text;
    }
    fs::path root_;
};

TEST_F(scratch_tree, an_include_of_a_folder_above_is_named)
{
    write("platform/linux/drives/floppy.cpp", "#include \"reports/read_log.h\"\n#include \"exits/exit_paths.h\"\n");
    write("platform/linux/reports/read_log.h", "");
    write("platform/linux/exits/exit_paths.h", "");
    std::vector<std::string> problems = layering_problems(root_);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("drives/floppy.cpp: reports/read_log.h"), std::string::npos) << problems[0];
}

TEST_F(scratch_tree, the_logic_reaching_into_a_platform_is_named)
{
    write("src/cf.cpp", "#include \"platform/platform.h\"\n#include \"drives/drive_table.h\"\n");
    EXPECT_EQ(layering_problems(root_).size(), 1u);
}

TEST_F(scratch_tree, a_cycle_of_headers_is_named)
{
    write("platform/linux/terminal/a.h", "#include \"terminal/b.h\"\n");
    write("platform/linux/terminal/b.h", "#include \"terminal/a.h\"\n");
    EXPECT_NE(include_cycle(root_), "");
}

TEST_F(scratch_tree, a_cycle_of_units_through_their_sources_is_named)
{
    write("platform/linux/drives/read_pass.h", "");
    write("platform/linux/drives/read_pass.cpp", "#include \"drives/read_pass.h\"\n#include \"drives/floppy.h\"\n");
    write("platform/linux/drives/floppy.h", "");
    write("platform/linux/drives/floppy.cpp", "#include \"drives/floppy.h\"\n");
    EXPECT_EQ(unit_cycle(root_), "");
    write("platform/linux/drives/floppy.cpp", "#include \"drives/floppy.h\"\n#include \"drives/read_pass.h\"\n");
    EXPECT_EQ(include_cycle(root_), "");
    EXPECT_EQ(unit_cycle(root_), "platform/linux/drives/floppy -> platform/linux/drives/read_pass -> platform/linux/drives/floppy");
}

TEST(layering, every_include_follows_the_direction_of_the_tree)
{
    std::vector<std::string> problems = layering_problems(CF_SOURCE_DIR);
    std::string all;
    for (const std::string &p : problems)
        all += p + "\n";
    EXPECT_TRUE(problems.empty()) << all;
}

TEST(layering, no_header_includes_itself_through_others)
{
    EXPECT_EQ(include_cycle(CF_SOURCE_DIR), "");
}

TEST(layering, no_unit_reaches_itself_through_others)
{
    EXPECT_EQ(unit_cycle(CF_SOURCE_DIR), "");
}

} // namespace
