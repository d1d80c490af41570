// The escape sequences of a terminal's keys, byte by byte after the ESC:
// which name a DOS extended key, which are dropped whole, and where a
// sequence ends before a byte of its own.
#include "terminal/extended_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using linux_layer::extended_key_reader;
using step = extended_key_reader::step;

struct sequence_case {
    const char *name;
    std::string after_escape; // the bytes that follow the ESC; when they run out, no further byte comes in time
    bool vt52;
    step ends;
    int scan_code;      // after step::key
    std::size_t taken;  // bytes fed, the last one included
};

class escape_sequence : public testing::TestWithParam<sequence_case> {};

TEST_P(escape_sequence, names_its_key_or_none)
{
    const sequence_case &c = GetParam();
    extended_key_reader reader(c.vt52);
    step last = step::more;
    std::size_t taken = 0;
    while (last == step::more && taken < c.after_escape.size())
        last = reader.feed(static_cast<unsigned char>(c.after_escape[taken++]));
    if (last == step::more)
        last = reader.cut_off();
    EXPECT_EQ(static_cast<int>(last), static_cast<int>(c.ends));
    EXPECT_EQ(taken, c.taken);
    if (c.ends == step::key) {
        EXPECT_EQ(reader.scan_code(), c.scan_code);
    }
}

const sequence_case cases[] = {
    // CSI and SS3 cursor keys, Home and End.
    {"csi_up", "[A", false, step::key, 72, 2},
    {"csi_down", "[B", false, step::key, 80, 2},
    {"csi_right", "[C", false, step::key, 77, 2},
    {"csi_left", "[D", false, step::key, 75, 2},
    {"csi_home", "[H", false, step::key, 71, 2},
    {"csi_end", "[F", false, step::key, 79, 2},
    {"ss3_up", "OA", false, step::key, 72, 2},
    {"ss3_left", "OD", false, step::key, 75, 2},
    {"ss3_home", "OH", false, step::key, 71, 2},
    {"ss3_end", "OF", false, step::key, 79, 2},
    {"csi_up_modifier_none", "[1;1A", false, step::key, 72, 5},
    // The editing keys by number, VT220 and rxvt alike.
    {"home_1", "[1~", false, step::key, 71, 3},
    {"insert", "[2~", false, step::key, 82, 3},
    {"delete", "[3~", false, step::key, 83, 3},
    {"end_4", "[4~", false, step::key, 79, 3},
    {"page_up", "[5~", false, step::key, 73, 3},
    {"page_down", "[6~", false, step::key, 81, 3},
    {"home_7", "[7~", false, step::key, 71, 3},
    {"end_8", "[8~", false, step::key, 79, 3},
    // F1 to F4 by SS3, F1 to F10 by number, F1 to F5 of the Linux console.
    {"ss3_f1", "OP", false, step::key, 59, 2},
    {"ss3_f2", "OQ", false, step::key, 60, 2},
    {"ss3_f3", "OR", false, step::key, 61, 2},
    {"ss3_f4", "OS", false, step::key, 62, 2},
    {"f1_by_number", "[11~", false, step::key, 59, 4},
    {"f5_by_number", "[15~", false, step::key, 63, 4},
    {"f6_by_number", "[17~", false, step::key, 64, 4},
    {"f8_by_number", "[19~", false, step::key, 66, 4},
    {"f10_by_number", "[21~", false, step::key, 68, 4},
    {"console_f1", "[[A", false, step::key, 59, 3},
    {"console_f5", "[[E", false, step::key, 63, 3},
    // VT52 mode: ESC and a letter too, and the ANSI sequences still.
    {"vt52_up", "A", true, step::key, 72, 1},
    {"vt52_down", "B", true, step::key, 80, 1},
    {"vt52_right", "C", true, step::key, 77, 1},
    {"vt52_left", "D", true, step::key, 75, 1},
    {"vt52_pf1", "P", true, step::key, 59, 1},
    {"vt52_pf4", "S", true, step::key, 62, 1},
    {"vt52_csi_up", "[A", true, step::key, 72, 2},
    {"vt52_knows_no_home", "H", true, step::escape_alone, 0, 1},
    // Keys of no DOS scan code here, and reports: dropped whole.
    {"ctrl_up", "[1;5A", false, step::dropped, 0, 5},
    {"shift_f5", "[15;2~", false, step::dropped, 0, 6},
    {"ss3_ctrl_f1", "O5P", false, step::dropped, 0, 3},
    {"f11", "[23~", false, step::dropped, 0, 4},
    {"no_key_16", "[16~", false, step::dropped, 0, 4},
    {"shift_tab", "[Z", false, step::dropped, 0, 2},
    {"device_report", "[?1;2c", false, step::dropped, 0, 6},
    {"bracketed_paste", "[200~", false, step::dropped, 0, 5},
    {"mouse_report", "[<0;10;5M", false, step::dropped, 0, 9},
    {"intermediate_byte", "[ q", false, step::dropped, 0, 3},
    {"huge_parameter", "[99999999~", false, step::dropped, 0, 10},
    {"many_parameters", "[1;1;1;1;1A", false, step::dropped, 0, 11},
    {"console_unknown", "[[Z", false, step::dropped, 0, 3},
    {"ss3_keypad", "Oj", false, step::dropped, 0, 2},
    // ESC followed by a byte that begins no sequence: two keys.
    {"escape_then_letter", "A", false, step::escape_alone, 0, 1},
    {"escape_then_escape", "\033", false, step::escape_alone, 0, 1},
    {"escape_alone", "", false, step::escape_alone, 0, 0},
    // A byte that cannot go on a sequence ends it; that byte is a key of its own.
    {"cut_by_enter", "[1\r", false, step::cut_before, 0, 3},
    {"cut_by_escape", "O\033", false, step::cut_before, 0, 2},
    {"console_cut", "[[\177", false, step::cut_before, 0, 3},
    // Nothing more in time: a sequence begun is dropped.
    {"unfinished_csi", "[", false, step::dropped, 0, 1},
    {"unfinished_parameters", "[1;", false, step::dropped, 0, 3},
    {"unfinished_ss3", "O", false, step::dropped, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(cases, escape_sequence, testing::ValuesIn(cases),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
