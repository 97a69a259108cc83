// The edge blur: where each flag puts the ramp, the write-back levels, borders, misuse.
#include "blur.h"
#include "blur_builds.h"
#include "blur_int.h"
#include "fill.h"
#include "ras.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// The coefficient of a blur N pixels wide: b^N = 0.25.
float coef(double n)
{
    return (float)std::pow(0.25, 1.0 / n);
}

struct Plane {
    int w, h;
    std::vector<uint8_t> pix;
    uint8_t &at(int c, int r) { return pix[(size_t)r * (size_t)w + (size_t)c]; }
};

// A plane with the box x0..x1 by y0..y1 (columns and rows, inclusive) at 255.
Plane block(int w, int h, int x0, int y0, int x1, int y1)
{
    Plane p{w, h, std::vector<uint8_t>((size_t)w * (size_t)h, 0)};
    for (int r = y0; r <= y1; r++)
        for (int c = x0; c <= x1; c++)
            p.at(c, r) = 255;
    return p;
}

void blur(Plane &p, float bx, float by, int x0, int y0, int x1, int y1, int flag)
{
    roto_blur_plane(nullptr, p.pix.data(), p.w, p.h, p.w, 0, 0, bx, by, x0, y0, x1, y1, flag);
}

const int DITHER[4][4] = {
    {124, 60, 108, 44}, {28, 92, 12, 76}, {100, 36, 116, 52}, {4, 68, 20, 84}};

} // namespace

TEST(Blur, MidOnePixelKeepsTheHalfLevelAtTheEdge)
{
    // Columns 0..23 full, the edge at x = 24, touching the raster's left, bottom and top.
    Plane p = block(48, 12, 0, 0, 23, 11);
    std::vector<uint8_t> want = p.pix;
    blur(p, coef(1), coef(1), 0, 0, 23, 11, ROTO_BLUR_MID);
    ref_blur(want, 48, 12, 0, 0, coef(1), coef(1), 0, 0, 23, 11, 1);
    EXPECT_EQ(p.pix, want);
    for (int r = 0; r < 12; r++) {
        SCOPED_TRACE(r);
        // The 50 % level lies between the centres of columns 23 and 24: within half a pixel.
        EXPECT_GE(p.at(23, r), 128);
        EXPECT_LE(p.at(24, r), 127);
        EXPECT_LT(p.at(23, r), 255) << "a ramp, not a hard edge";
        EXPECT_GT(p.at(24, r), 0);
        for (int k = 0; k < 4; k++) // symmetric about the edge, within rounding and dither
            EXPECT_NEAR(p.at(23 - k, r) + p.at(24 + k, r), 255, 2) << "k " << k;
        EXPECT_EQ(p.at(0, r), 255);
        EXPECT_EQ(p.at(47, r), 0);
    }
}

TEST(Blur, UnknownFlagsBehaveAsMid)
{
    static const struct {
        const char *id;
        int flag;
    } cases[] = {{"three", 3}, {"negative", -1}, {"large", 1000}};
    Plane mid = block(40, 40, 12, 10, 25, 27);
    blur(mid, coef(4), coef(4), 12, 10, 25, 27, ROTO_BLUR_MID);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Plane p = block(40, 40, 12, 10, 25, 27);
        blur(p, coef(4), coef(4), 12, 10, 25, 27, c.flag);
        EXPECT_EQ(p.pix, mid.pix);
    }
}

TEST(Blur, InAndOutPlaceTheRampInsideOrOutside)
{
    // A square of 60 pixels (columns and rows 30..89) in a 120 x 120 plane, blurred 8 pixels
    // (n = 8). The remap puts the ramp of the first box stage inside (In) or outside (Out) the
    // curve; the second stage then smooths it by n to both sides, so the levels hold from about
    // n pixels away from the curve on (2n near a corner).
    static const struct {
        const char *id;
        int flag;
        std::vector<int> low_dither; // table entries at which a full interior reads 254
    } cases[] = {
        // Out's full level is 32620, so entries 4 and 12 fall short of 255 x 128.
        {"out", ROTO_BLUR_OUT, {4, 12}},
        // In's full level is the remap of 2 x (32640 - 16384) = 32512, which is 32618: entry 20
        // falls short as well.
        {"in", ROTO_BLUR_IN, {4, 12, 20}},
    };
    const int n = 8;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Plane p = block(120, 120, 30, 30, 89, 89);
        std::vector<uint8_t> want = p.pix;
        blur(p, coef(n), coef(n), 30, 30, 89, 89, c.flag);
        ref_blur(want, 120, 120, 0, 0, coef(n), coef(n), 30, 30, 89, 89, c.flag);
        EXPECT_EQ(p.pix, want);
        auto full_level = [&](int col, int r) {
            for (int e : c.low_dither)
                if (DITHER[r % 4][col % 4] == e)
                    return 254;
            return 255;
        };
        for (int r = 0; r < 120; r++)
            for (int col = 0; col < 120; col++) {
                const bool inside = col >= 30 && col <= 89 && r >= 30 && r <= 89;
                // Distance to the square's outline in whole pixels (0 next to it).
                const int d =
                    inside ? std::min(std::min(col - 30, 89 - col), std::min(r - 30, 89 - r))
                           : std::max(std::max(29 - col, col - 90), std::max(29 - r, r - 90));
                const uint8_t v = p.at(col, r);
                if (c.flag == ROTO_BLUR_IN) {
                    if (!inside && d >= n) {
                        ASSERT_EQ(v, 0) << col << "," << r;
                    }
                    if (inside && d >= 2 * n) {
                        ASSERT_EQ(v, full_level(col, r)) << col << "," << r;
                    }
                } else {
                    if (inside && d >= 2 * n) {
                        ASSERT_EQ(v, full_level(col, r)) << col << "," << r;
                    }
                    if (!inside && d >= 2 * n) {
                        ASSERT_EQ(v, 0) << col << "," << r;
                    }
                }
            }
        // Across the middle of the left side: where the half level falls, and from where the
        // levels hold along a straight edge.
        const int r = 60;
        if (c.flag == ROTO_BLUR_IN) {
            EXPECT_LT(p.at(30, r), 128) << "the half level lies inside the curve";
            EXPECT_GT(p.at(30 + n, r), 128);
            EXPECT_GT(p.at(29, r), 0) << "the second stage reaches outside the curve";
        } else {
            EXPECT_GT(p.at(29, r), 128) << "the half level lies outside the curve";
            EXPECT_LT(p.at(29 - n, r), 128);
            for (int col = 30 + n - 1; col < 60; col++)
                EXPECT_EQ(p.at(col, r), full_level(col, r)) << col;
            EXPECT_LT(p.at(30, r), 254) << "the second stage reaches inside the curve";
        }
    }
}

TEST(Blur, BordersAreRepeatedNotReadBeyond)
{
    // Mattes touching each side of the raster (and a box reaching past it): every flag matches
    // the whole-raster rendering, which pads with the border pixel; the sanitizers catch any
    // read outside the plane.
    static const struct {
        const char *id;
        int x0, y0, x1, y1;
    } cases[] = {
        {"left", 0, 8, 9, 20},  {"right", 20, 5, 29, 17},     {"bottom", 6, 0, 19, 7},
        {"top", 4, 15, 22, 23}, {"everything", 0, 0, 29, 23}, {"past-all", -5, -7, 40, 31},
    };
    for (const auto &c : cases)
        for (int flag : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.id) + " flag " + std::to_string(flag));
            Plane p = block(30, 24, std::max(c.x0, 0), std::max(c.y0, 0), std::min(c.x1, 29),
                            std::min(c.y1, 23));
            std::vector<uint8_t> want = p.pix;
            blur(p, coef(6), coef(3), c.x0, c.y0, c.x1, c.y1, flag);
            ref_blur(want, 30, 24, 0, 0, coef(6), coef(3), c.x0, c.y0, c.x1, c.y1, flag);
            EXPECT_EQ(p.pix, want);
        }
    // Out over the whole raster: the border pixels stay full (the box repeats them).
    Plane p = block(30, 24, 0, 0, 29, 23);
    blur(p, coef(8), coef(8), 0, 0, 29, 23, ROTO_BLUR_OUT);
    EXPECT_GE(p.at(0, 0), 254);
    EXPECT_GE(p.at(29, 23), 254);
}

TEST(Blur, CoefficientsOutsideTheOpenUnitIntervalSkipTheirPass)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    static const struct {
        const char *id;
        float bad;
    } cases[] = {{"zero", 0.0f},      {"negative", -0.5f}, {"one", 1.0f},
                 {"above-one", 1.5f}, {"nan", nan},        {"inf", inf}};
    for (const auto &c : cases)
        for (int flag : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.id) + " flag " + std::to_string(flag));
            // A bad horizontal coefficient: the same as no horizontal pass.
            Plane p = block(40, 30, 10, 8, 25, 20), q = p;
            blur(p, c.bad, coef(5), 10, 8, 25, 20, flag);
            blur(q, 0.0f, coef(5), 10, 8, 25, 20, flag);
            EXPECT_EQ(p.pix, q.pix);
            // A bad vertical coefficient likewise.
            p = block(40, 30, 10, 8, 25, 20), q = p;
            blur(p, coef(5), c.bad, 10, 8, 25, 20, flag);
            blur(q, coef(5), 0.0f, 10, 8, 25, 20, flag);
            EXPECT_EQ(p.pix, q.pix);
        }
    // With a zero vertical coefficient, Mid still spreads horizontally and matches the
    // whole-raster rendering.
    Plane p = block(40, 30, 10, 8, 25, 20);
    std::vector<uint8_t> want = p.pix;
    blur(p, coef(5), 0.0f, 10, 8, 25, 20, 1);
    ref_blur(want, 40, 30, 0, 0, coef(5), 0.0f, 10, 8, 25, 20, 1);
    EXPECT_EQ(p.pix, want);
}

TEST(Blur, RasterEntryPointAndItsRegion)
{
    // Image box 200..263 x -40..-1; the square's pixels are image 220..235 x -30..-15.
    std::vector<uint8_t> plane(64 * 40, 0);
    RAS m = {};
    m.window = {200, 263, -40, -1};
    m.width = 64, m.height = 40, m.npixels = 64 * 40, m.bpp = 1, m.num_matte = 1;
    m.plane8[3] = plane.data();
    for (int r = 10; r <= 25; r++)
        for (int c = 20; c <= 35; c++)
            plane[(size_t)r * 64 + (size_t)c] = 255;
    std::vector<uint8_t> want = plane;
    ras_blur(&m, coef(2), coef(2), 220, -30, 235, -15, ROTO_BLUR_MID);
    ref_blur(want, 64, 40, 200, -40, coef(2), coef(2), 220, -30, 235, -15, 1);
    EXPECT_EQ(plane, want);

    // The core reports the region it touched: the box plus its reach, clipped to the plane.
    std::vector<uint8_t> again((size_t)64 * 40, 0);
    for (int r = 10; r <= 25; r++)
        for (int c = 20; c <= 35; c++)
            again[(size_t)r * 64 + (size_t)c] = 255;
    ROTO_region reg = roto_blur_plane(nullptr, again.data(), 64, 40, 64, 200, -40, coef(2), coef(2),
                                      220, -30, 235, -15, ROTO_BLUR_IN);
    EXPECT_EQ(reg.col0, 20 - 2 - 4);
    EXPECT_EQ(reg.col1, 35 + 2 + 4);
    EXPECT_EQ(reg.row0, 10 - 2 - 4);
    EXPECT_EQ(reg.row1, 25 + 2 + 4);
    // The same region is known without blurring; a box outside the plane reaches nothing.
    ROTO_region pre =
        roto_blur_region(64, 40, 200, -40, coef(2), coef(2), 220, -30, 235, -15, ROTO_BLUR_IN);
    EXPECT_TRUE(pre.col0 == reg.col0 && pre.col1 == reg.col1 && pre.row0 == reg.row0 &&
                pre.row1 == reg.row1);
    pre = roto_blur_region(64, 40, 200, -40, coef(2), coef(2), 400, -30, 420, -15, ROTO_BLUR_MID);
    EXPECT_LT(pre.col1, pre.col0);

    testing::internal::CaptureStderr();
    ras_blur(nullptr, 0.5f, 0.5f, 0, 0, 1, 1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "roto ERROR: ras_blur called on NULL RAS\n");
    m.plane8[3] = nullptr;
    testing::internal::CaptureStderr();
    ras_blur(&m, 0.5f, 0.5f, 0, 0, 1, 1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "roto ERROR: ras_blur needs an 8-bit matte plane\n");
}

// The box passes' quotient of a window sum by 2n + 1 is the truncated integer quotient for every
// sum a box of working values (0 .. 255 x 128) can have, whether taken as a product with the
// reciprocal (2n + 1 < 128) or as a division. The computed quotient never decreases as the sum
// grows, so it is right everywhere once it is right at both ends of every run of sums with one
// quotient: at q (2n + 1) - 1 and q (2n + 1).
TEST(Blur, BoxQuotientsAreTheIntegerQuotients)
{
    for (long n = 0; n <= 80; n++) {
        const blur_box_div q(n);
        const int32_t d = (int32_t)(2 * n + 1);
        for (int32_t k = 0; k <= 255 * 128; k++) {
            for (int32_t s : {k * d - 1, k * d}) {
                if (s < 0)
                    continue;
                if (q(s) != s / d) {
                    ADD_FAILURE() << "n " << n << " sum " << s << ": " << q(s);
                    return;
                }
            }
        }
    }
}

// Every worker's In and Out remap gives the table's entry for every working value (0 .. 255 x
// 128): the ramp values in groups of sixteen (which the AVX-512 worker computes by the tables'
// own arithmetic), runs all 0 or all full (mapped as constants), and a tail shorter than a group.
TEST(Blur, VectorRemapIsTheTable)
{
    const auto fns =
        BLUR_BUILDS(&blur_region_generic_remap, &blur_region_avx2_remap, &blur_region_avx512_remap);
    std::vector<uint16_t> values;
    for (uint16_t v = 0; v <= 255 * 128; v++)
        values.push_back(v);
    values.insert(values.end(), 16, 0);
    values.insert(values.end(), 16, 255 * 128);
    values.insert(values.end(), {7, 16309, 16310, 16384, 16385, 32639, 32640}); // the tail
    for (const auto &fn : fns)
        for (int flag : {ROTO_BLUR_IN, ROTO_BLUR_OUT}) {
            SCOPED_TRACE(std::string(fn.first) + (flag == ROTO_BLUR_IN ? " In" : " Out"));
            const uint16_t *tab = blur_remap_table(flag);
            std::vector<uint16_t> got = values;
            fn.second(got.data(), (long)got.size(), tab, flag == ROTO_BLUR_OUT);
            for (size_t i = 0; i < values.size(); i++)
                if (got[i] != tab[values[i]]) {
                    ADD_FAILURE() << "value " << values[i] << ": " << got[i] << ", the table "
                                  << tab[values[i]];
                    break;
                }
        }
}
