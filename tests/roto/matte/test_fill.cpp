// The scan converter: exact coverage of known shapes, orientation, clipping, winding rules.
#include "fill_int.h"
#include "fill_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using namespace fill_test;

namespace
{

Loop reversed(Loop l)
{
    return Loop(l.rbegin(), l.rend());
}

// Rows top first, for failure messages.
std::string dump(const std::vector<uint8_t> &pix, int w, int h)
{
    std::string s;
    for (int r = h - 1; r >= 0; r--) {
        for (int c = 0; c < w; c++)
            s += std::to_string(at(pix, w, c, r)) + " ";
        s += "\n";
    }
    return s;
}

} // namespace

TEST(Fill, AxisAlignedSquareCoversExactlyItsPixels)
{
    const int w = 32, h = 32;
    for (const Loop &sq : {rect(10, 10, 20, 20), reversed(rect(10, 10, 20, 20))}) {
        std::vector<uint8_t> pix = fill_loops(w, h, 0, 0, {sq});
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++) {
                const bool inside = c >= 10 && c <= 19 && r >= 10 && r <= 19;
                ASSERT_EQ(at(pix, w, c, r), inside ? 255 : 0) << "col " << c << " row " << r;
            }
    }
}

TEST(Fill, HalfPixelCoverageFollowsTheAreaTable)
{
    // A vertical edge at x = 10.5: S = 128 gives 127. With the opposite winding (the upper lobe
    // of a figure-eight) the same half pixel has S = -128 and gives 128. Both lobes are filled.
    const int w = 24, h = 24;
    Loop eight = {{10.5f, 2}, {16, 2}, {16, 18}, {20.5f, 18}, {20.5f, 10}, {10.5f, 10}};
    std::vector<uint8_t> pix = fill_loops(w, h, 0, 0, {eight});
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) {
            int want = 0;
            if (r >= 2 && r <= 9) // lower lobe, winding +1: x 10.5 .. 16
                want = (c == 10) ? 127 : (c >= 11 && c <= 15) ? 255 : 0;
            if (r >= 10 && r <= 17) // upper lobe, winding -1: x 16 .. 20.5
                want = (c == 20) ? 128 : (c >= 16 && c <= 19) ? 255 : 0;
            ASSERT_EQ(at(pix, w, c, r), want) << "col " << c << " row " << r << "\n"
                                              << dump(pix, w, h);
        }
}

TEST(Fill, DrawingDirectionDoesNotChangeTheMatte)
{
    static const struct {
        const char *id;
        Loop loop;
    } cases[] = {
        {"triangle", {{3.3f, 2.7f}, {27.9f, 9.1f}, {11.2f, 28.6f}}},
        {"star",
         {{16, 30},
          {19, 20},
          {30, 19},
          {21, 13},
          {25, 2},
          {16, 9},
          {7, 2},
          {11, 13},
          {2, 19},
          {13, 20}}},
        {"sliver", {{1.1f, 1.0f}, {30.7f, 1.4f}, {30.2f, 1.9f}}},
        {"past-the-top", {{-4.5f, 5.25f}, {40.0f, 35.5f}, {8.75f, 45.0f}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(fill_loops(32, 32, 0, 0, {c.loop}), fill_loops(32, 32, 0, 0, {reversed(c.loop)}));
    }
}

TEST(Fill, ClippingEqualsACropOfALargerRaster)
{
    // The small raster is image box 0..39 x 0..29; the large one reaches 30 pixels beyond on
    // every side, so it holds each outline whole. Outlines of axis-parallel edges are computed
    // without rounding, so the crop is byte for byte the same. Slanted edges are clipped and
    // evaluated in single precision at absolute heights, which rounds differently in the two
    // rasters, once per sub-interval of a pixel: there the values agree within 2.
    static const struct {
        const char *id;
        Loop loop;
        int tolerance;
    } cases[] = {
        {"left", rect(-12.25f, 4.75f, 15.5f, 22.25f), 0},
        {"right", rect(30.75f, 3.5f, 55.25f, 25.75f), 0},
        {"bottom", rect(5.5f, -9.25f, 30.25f, 12.5f), 0},
        {"top", rect(4.25f, 20.75f, 33.5f, 47.25f), 0},
        {"all-sides", rect(-20.5f, -15.25f, 58.75f, 52.5f), 0},
        {"l-shape-corner",
         {{35.5f, 25.25f},
          {60.5f, 25.25f},
          {60.5f, 50.75f},
          {45.25f, 50.75f},
          {45.25f, 28.5f},
          {35.5f, 28.5f}},
         0},
        {"slanted-left", {{-12.3f, 4.6f}, {15.2f, 8.1f}, {6.7f, 22.9f}}, 2},
        {"slanted-right", {{30.4f, 3.3f}, {55.1f, 14.8f}, {28.2f, 25.7f}}, 2},
        {"slanted-bottom", {{5.5f, -9.2f}, {30.1f, 6.6f}, {9.9f, 12.4f}}, 2},
        {"slanted-top", {{4.4f, 20.2f}, {33.3f, 24.4f}, {17.7f, 47.1f}}, 2},
        {"slanted-all-sides",
         {{-20.1f, -15.3f}, {58.2f, -3.7f}, {47.9f, 52.6f}, {-9.6f, 44.4f}},
         2},
    };
    const int w = 40, h = 30, big_w = 100, big_h = 90;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<uint8_t> small = fill_loops(w, h, 0, 0, {c.loop});
        std::vector<uint8_t> big = fill_loops(big_w, big_h, -30, -30, {c.loop});
        int covered = 0;
        for (int r = 0; r < h; r++)
            for (int col = 0; col < w; col++) {
                const int a = at(small, w, col, r), b = at(big, big_w, col + 30, r + 30);
                ASSERT_LE(std::abs(a - b), c.tolerance) << "col " << col << " row " << r;
                covered += a != 0;
            }
        EXPECT_GT(covered, 0) << "the case must reach into the raster";
    }
}

TEST(Fill, OverlappingLoopsSaturateOrCancel)
{
    // Loop A covers x 2 .. 12.5, loop B x 8 .. 18, both y 2 .. 12.
    static const struct {
        const char *id;
        bool same_winding;
    } cases[] = {{"same-winding", true}, {"opposite-winding", false}};
    const int w = 24, h = 16;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Loop a = rect(2, 2, 12.5f, 12), b = rect(8, 2, 18, 12);
        std::vector<uint8_t> pix = fill_loops(w, h, 0, 0, {a, c.same_winding ? b : reversed(b)});
        for (int r = 0; r < h; r++)
            for (int col = 0; col < w; col++) {
                int want = 0;
                if (r >= 2 && r <= 11) {
                    if (c.same_winding)
                        want = (col >= 2 && col <= 17) ? 255 : 0;
                    else if (col >= 2 && col <= 7)
                        want = 255; // A alone
                    else if (col == 12)
                        want = 128; // A's half cancels half of B; B's other half: S = -128
                    else if (col >= 13 && col <= 17)
                        want = 255; // B alone
                }
                ASSERT_EQ(at(pix, w, col, r), want) << "col " << col << " row " << r << "\n"
                                                    << dump(pix, w, h);
            }
    }
}

TEST(Fill, ShallowEdgeGivesALinearRamp)
{
    // The triangle (0,0) (8,0) (8,1): pixel c of row 0 holds (c + 0.5) / 8 of its area, so
    // S = 16 + 32c exactly and the values follow the area table.
    std::vector<uint8_t> pix = fill_loops(10, 2, 0, 0, {{{0, 0}, {8, 0}, {8, 1}}});
    const uint8_t want[10] = {16, 48, 80, 112, 143, 175, 207, 239, 0, 0};
    for (int c = 0; c < 10; c++) {
        EXPECT_EQ(at(pix, 10, c, 0), want[c]) << "col " << c;
        EXPECT_EQ(at(pix, 10, c, 1), 0) << "col " << c;
    }
}

TEST(Fill, RowExtentComesFromTheWidestPieceNotTheLastSorted)
{
    // In row 0 the long shallow edge (2,0)-(20,1) has the smallest left end but the largest
    // right end; the piece (5,0.5)-(6,1) is sorted last. From column 6 on the pixel holds the
    // part above the shallow edge: K = 256 - trunc(y) with y = (128c - 192) / 9 at the pixel's
    // middle, so the value is K, minus 1 from 127 up.
    const int w = 24;
    std::vector<uint8_t> pix = fill_loops(w, 2, 0, 0, {{{2, 0}, {20, 1}, {6, 1}, {5, 0.5f}}});
    for (int c = 6; c < w; c++) {
        int want = 0;
        if (c <= 19) {
            int K = 256 - (int)((128.0 * c - 192.0) / 9.0);
            want = (K >= 127) ? K - 1 : K;
        }
        EXPECT_EQ(at(pix, w, c, 0), want) << "col " << c;
    }
    EXPECT_GT(at(pix, w, 19, 0), 0);
}

TEST(Fill, DegenerateInputIsAbsorbed)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    static const struct {
        const char *id;
        std::vector<Loop> loops;
        int nonzero; // expected count of nonzero pixels, -1: only "no crash, every row written"
    } cases[] = {
        {"no-edges", {}, 0},
        {"horizontal-only", {{{2, 5}, {12, 5}}}, 0},
        {"zero-length", {{{3.0f, 3.0f}, {3.001f, 3.0f}}}, 0},
        {"wholly-below", {rect(2, -10, 8, -2)}, 0},
        {"wholly-above", {rect(2, 20, 8, 30)}, 0},
        {"wholly-left", {rect(-30, 2, -5, 8)}, 0},
        {"wholly-right", {rect(20, 2, 40, 8)}, 0},
        {"covers-everything", {rect(-1e6f, -1e6f, 1e6f, 1e6f)}, 16 * 16},
        {"infinite", {{{1, 1}, {inf, 8}, {3, -inf}}}, -1},
        {"nan-vertex", {{{1, 1}, {nan, 8}, {9, 9}, {9, 1}}}, -1},
        {"huge", {{{-3e9f, 2}, {3e9f, 2.5f}, {7, 1e12f}}}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<uint8_t> pix = fill_loops(16, 16, 0, 0, c.loops);
        int nonzero = 0, garbage = 0;
        for (uint8_t v : pix) {
            nonzero += v != 0;
            garbage += v == 0xA5;
        }
        EXPECT_EQ(garbage, 0);
        if (c.nonzero >= 0) {
            EXPECT_EQ(nonzero, c.nonzero);
        }
    }
}

