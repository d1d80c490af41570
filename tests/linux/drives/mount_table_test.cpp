// The layers of an overlay as the mount table writes them: its octal escapes
// and the overlay's own backslashes both undone, the lower list parted where
// a colon stands alone.
#include "drives/mount_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct layers_case {
    const char *name;
    const char *options; // as /proc/self/mountinfo has them
    std::vector<std::string> layers;
};

const layers_case layers_cases[] = {
    {"upper_first_then_lower", "rw,lowerdir=/l,upperdir=/u,workdir=/w,uuid=on", {"/u", "/l"}},
    {"escaped_comma", R"(rw,lowerdir=/a\134\054b/low,upperdir=/a\134\054b/up,workdir=/w)", {"/a,b/up", "/a,b/low"}},
    {"escaped_backslash", R"(upperdir=/a\134\134b,lowerdir=/l)", {"/a\\b", "/l"}},
    {"escaped_space", R"(upperdir=/up\040dir,lowerdir=/l)", {"/up dir", "/l"}},
    {"several_lower", "lowerdir=/l1:/l2:/l3", {"/l1", "/l2", "/l3"}},
    {"escaped_colon_in_a_lower", R"(lowerdir=/x\134:y:/z)", {"/x:y", "/z"}},
    {"data_only_lower", "lowerdir=/l::/data", {"/l", "/data"}},
    {"one_option_a_layer", "lowerdir+=/a,lowerdir+=/b,datadir+=/d,upperdir=/u", {"/u", "/a", "/b", "/d"}},
    {"relative_names_as_given", "lowerdir=low,upperdir=up,workdir=wk", {"up", "low"}},
    {"no_layers", "rw,size=4k", {}},
};

class overlay_options : public testing::TestWithParam<layers_case> {};

TEST_P(overlay_options, name_every_layer_decoded)
{
    EXPECT_EQ(linux_layer::overlay_layers(GetParam().options), GetParam().layers);
}

INSTANTIATE_TEST_SUITE_P(cases, overlay_options, testing::ValuesIn(layers_cases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
