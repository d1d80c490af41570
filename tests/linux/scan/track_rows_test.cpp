// The alignment check's rows: a read's character, the counts a row keeps,
// and which rows stay in view when the tracks outnumber the screen's rows.
#include "scan/track_picture.h"
#include "scan/track_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace linux_layer;

constexpr auto F = sector_verdict::first_try, S = sector_verdict::soft, U = sector_verdict::tries_unknown,
               X = sector_verdict::failed;

struct one_read {
    std::vector<sector_verdict> verdicts;
    std::vector<std::uint16_t> codes;
    explicit one_read(std::vector<sector_verdict> v, std::uint16_t code = 4)
        : verdicts(std::move(v)), codes(verdicts.size(), code)
    {
    }
    scan_verdicts into() { return {verdicts.data(), codes.data()}; }
};

TEST(track_rows, a_read_is_one_character)
{
    struct { std::vector<sector_verdict> read; char mark; } cases[] = {
        {{F, F, F}, '.'},
        {{F, U, F}, '-'},
        {{U, S, F}, 's'},
        {{F, S, X}, '1'},
        {{X, X, F}, '2'},
        {{X, X, X}, 'X'},
        {std::vector<sector_verdict>(18, X), 'X'},
        {[] { std::vector<sector_verdict> v(18, X); v[0] = F; return v; }(), '9'},
    };
    for (auto &c : cases) {
        one_read read(c.read);
        EXPECT_EQ(read_mark(read.into(), static_cast<std::uint32_t>(c.read.size())), c.mark);
    }
}

TEST(track_rows, keeps_the_last_ten_counts_and_the_last_reads_errors)
{
    listed_track track{40, 0, 720, 4};
    track_rows rows({track});
    one_read good({F, F, F, F}), two_lost({F, X, X, F}, 8);
    EXPECT_FALSE(rows.record(0, good.into())); // a first read changes nothing
    EXPECT_TRUE(rows.record(0, two_lost.into()));
    EXPECT_FALSE(rows.record(0, two_lost.into()));
    for (int i = 0; i < 10; ++i)
        rows.record(0, two_lost.into());
    const track_row &row = rows.rows()[0];
    EXPECT_EQ(std::string(row.history, static_cast<std::size_t>(row.shown_history)), ".222222222222");
    EXPECT_EQ(row.found, 2u);
    // The good read has left the last ten.
    EXPECT_EQ(row.best(), 2u);
    EXPECT_EQ(row.worst(), 2u);
    std::uint32_t lost[track_row::error_kinds];
    rows.lost_by_error(lost);
    EXPECT_EQ(lost[8], 2u); // Sector not found
    EXPECT_TRUE(rows.record(0, good.into()));
    rows.lost_by_error(lost);
    EXPECT_EQ(lost[8], 0u);
    EXPECT_DOUBLE_EQ(row.mean(), (9 * 2 + 4) / 10.0);
}

TEST(track_rows, in_view_follow_the_read_and_keep_the_worst)
{
    std::vector<listed_track> tracks;
    for (std::uint32_t c = 0; c < 40; ++c)
        tracks.push_back({c, 0, c * 4, 4});
    track_rows rows(tracks);
    one_read good({F, F, F, F}), bad({X, X, X, F});
    std::size_t in_view[9];
    // Rows appear as their first reads end.
    rows.record(0, good.into());
    rows.record(1, good.into());
    EXPECT_EQ(rows_in_view(rows, 2, 9, in_view), 2);
    for (std::size_t i = 2; i < 40; ++i)
        rows.record(i, i == 3 || i == 30 ? bad.into() : good.into());
    // Reading track 20: the bad tracks 3 and 30 stay, the rest of the rows end at the read.
    int n = rows_in_view(rows, 20, 9, in_view);
    EXPECT_EQ(std::vector<std::size_t>(in_view, in_view + n),
              (std::vector<std::size_t>{3, 14, 15, 16, 17, 18, 19, 20, 30}));
    // All of them fit: all shown, in list order.
    std::size_t all[40];
    EXPECT_EQ(rows_in_view(rows, 20, 40, all), 40);
    EXPECT_EQ(all[39], 39u);
}

} // namespace
