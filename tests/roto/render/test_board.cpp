// The board of the threads drawing one instant's paths: who may draw straight into the matte,
// and when a band of rows may be finished. Driven here step by step on one thread, as the
// threads' calls would interleave.
#include "render_int.h"

#include <gtest/gtest.h>

#include <vector>

using namespace roto_render;

namespace
{

// A frame of 100 x 40 pixels in bands of 10 rows.
RowBands bands_of_ten(void)
{
    RowBands rb;
    rb.rows = 10;
    rb.count = 4;
    rb.height = 40;
    return rb;
}

ROTO_region rows(int row0, int row1)
{
    return ROTO_region{10, 20, row0, row1};
}

} // namespace

TEST(InstantBoard, OnlyAPathApartFromEveryOtherClaimDrawsIntoTheMatte)
{
    static const struct {
        const char *id;
        bool direct, interior;
        ROTO_region other; // the claim of the thread in slot 0
        bool mine;         // slot 1's path reaching rows 5..8 may draw into M
    } cases[] = {
        {"apart", true, false, rows(20, 30), true},
        {"overlapping", true, false, rows(0, 6), false},
        {"touching-rows", true, false, rows(8, 12), false},
        {"beside-in-columns", true, false, ROTO_region{30, 40, 0, 10}, true},
        {"interior-never", true, true, rows(20, 30), false},
        {"direct-off", false, false, rows(20, 30), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        InstantBoard board(2, 2, bands_of_ten(), c.direct);
        EXPECT_EQ(board.begin_path(0, c.other, false), c.direct) << "the first claim is free";
        EXPECT_EQ(board.begin_path(1, rows(5, 8), c.interior), c.mine);
    }
}

TEST(InstantBoard, AClaimEndsWithItsPath)
{
    InstantBoard board(2, 3, bands_of_ten(), true);
    ASSERT_TRUE(board.begin_path(0, rows(0, 15), false));
    EXPECT_FALSE(board.begin_path(1, rows(10, 12), false));
    board.end_path(1, 1, rows(10, 12), empty_region);
    board.end_path(0, 0, empty_region, empty_region);
    EXPECT_TRUE(board.begin_path(1, rows(10, 12), false)) << "slot 0 has drawn its path";
}

TEST(InstantBoard, BandsWaitForEveryRegionAndForThePathsReachingThem)
{
    InstantBoard board(2, 2, bands_of_ten(), true);
    int b = -1;
    std::vector<ROTO_region> sums, pieces;

    // Job 0 on slot 0 reaches rows 0..14 (bands 0 and 1); job 1 not told yet: no band at all.
    board.begin_path(0, rows(0, 14), false);
    EXPECT_FALSE(board.try_take_band(&b, &sums, &pieces));

    // Job 1 (an interior path) on slot 1 reaches rows 25..27 (band 2): only band 3 is free.
    board.begin_path(1, rows(25, 27), true);
    ASSERT_TRUE(board.try_take_band(&b, &sums, &pieces));
    EXPECT_EQ(b, 3);
    EXPECT_FALSE(board.try_take_band(&b, &sums, &pieces)) << "bands 0..2 are still reached";

    // Slot 1 puts its interior piece aside: band 2 can be taken, and carries the piece.
    board.end_path(1, 1, empty_region, rows(25, 27));
    ASSERT_TRUE(board.try_take_band(&b, &sums, &pieces));
    EXPECT_EQ(b, 2);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1].row0, 25);
    EXPECT_TRUE(roto_region_empty(pieces[0]));

    // Slot 0 ends with a sum over rows 0..14: bands 0 and 1 follow, each once, with that sum.
    board.end_path(0, 0, rows(0, 14), empty_region);
    std::vector<int> got;
    while (board.try_take_band(&b, &sums, &pieces)) {
        got.push_back(b);
        ASSERT_EQ(sums.size(), 2u);
        EXPECT_EQ(sums[0].row1, 14);
    }
    EXPECT_EQ(got, (std::vector<int>{0, 1}));
}
