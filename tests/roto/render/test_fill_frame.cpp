// The fill's entry points over the current frame raster `ras`.
#include "fill_util.h"
#include "frames.h"
#include "render.h"

#include <gtest/gtest.h>

#include <vector>

using fill_test::at;
using fill_test::fill_loops;
using fill_test::Loop;

// Points the global frame raster `ras` at a stack raster over local vectors, fills a rectangle
// through roto_init, roto_edge and roto_fill, and compares the result with the fill_loops
// reference.
TEST(Fill, EntryPointsWorkOnTheCurrentFrameRaster)
{
    // A frame whose box does not start at 0: image (100.5, 52) .. (104, 55) falls in
    // columns 2..5 (column 2 half) and rows 2..4 of a raster whose origin is (98, 50).
    std::vector<uint8_t> frame(8 * 6, 0), target(8 * 6, 0x11);
    // Window {98, 105, 50, 55} spans columns 98..105 and rows 50..55, which gives the 8 x 6 size
    // set below.
    RAS fr = {}, tg = {};
    for (RAS *r : {&fr, &tg}) {
        r->window = {98, 105, 50, 55};
        r->active_window = r->window;
        r->width = 8, r->height = 6, r->npixels = 48, r->bpp = 1, r->num_matte = 1;
    }
    fr.plane8[3] = frame.data();
    tg.plane8[3] = target.data();
    // `ras` is global, so it is saved here and restored at the end for the tests that follow.
    RAS *saved = ras;
    ras = &fr;
    // roto_init needs `ras` already set; the misuse test shows the error it reports without one.
    roto_init();
    Loop sq = fill_test::rect(100.5f, 52, 104, 55);
    for (size_t i = 0; i < sq.size(); i++) {
        float p0[2] = {sq[i].x, sq[i].y}, p1[2] = {sq[(i + 1) % 4].x, sq[(i + 1) % 4].y};
        EXPECT_EQ(roto_edge(p0, p1), 1);
    }
    // The target starts at 0x11, so matching the reference shows that the fill writes every pixel,
    // zeros included.
    roto_fill(&tg);
    EXPECT_EQ(target, fill_loops(8, 6, 98, 50, {sq}));
    // Column 2 covers x 100..101 and the outline starts at 100.5, so it is half covered and gets
    // 127.
    EXPECT_EQ(at(target, 8, 2, 3), 127);
    EXPECT_EQ(at(target, 8, 3, 3), 255);
    EXPECT_EQ(at(target, 8, 6, 3), 0);

    // The bounded form writes only its region, which holds every covered pixel.
    std::vector<uint8_t> bounded(8 * 6, 0);
    tg.plane8[3] = bounded.data();
    roto_init();
    for (size_t i = 0; i < sq.size(); i++) {
        float p0[2] = {sq[i].x, sq[i].y}, p1[2] = {sq[(i + 1) % 4].x, sq[(i + 1) % 4].y};
        roto_edge(p0, p1);
    }
    ROTO_region reg = roto_fill_region(&tg);
    EXPECT_EQ(bounded, fill_loops(8, 6, 98, 50, {sq}));
    EXPECT_LE(reg.col0, 2);
    EXPECT_GE(reg.col1, 5);
    EXPECT_LE(reg.row0, 2);
    EXPECT_GE(reg.row1, 4);
    // The outline spans columns 2..5, so its region is narrower than the 8-column frame.
    EXPECT_LT(reg.col1 - reg.col0, 7) << "the region follows the outline, not the frame";

    ras = saved;
}

TEST(Fill, EntryPointsReportMisuse)
{
    std::vector<uint8_t> plane(4 * 4, 0);
    RAS fr = {}, small = {};
    fr.window = {0, 3, 0, 3};
    fr.width = 4, fr.height = 4, fr.npixels = 16, fr.bpp = 1;
    fr.plane8[3] = plane.data();
    // `small` copies `fr` and then shrinks to 2 x 2, so only its size differs from the frame.
    small = fr;
    small.window = {0, 1, 0, 1};
    small.width = 2, small.height = 2, small.npixels = 4;
    RAS *saved = ras;
    ras = &fr;
    roto_init();
    static const struct {
        const char *id;
        RAS *target;
        const char *message;
    } cases[] = {
        {"null", nullptr, "roto ERROR: roto_fill called on NULL RAS\n"},
        {"other-size", &small, "roto ERROR: roto_fill target does not match the frame raster\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        testing::internal::CaptureStderr();
        roto_fill(c.target);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    // This raster has the frame's size but no 8-bit matte plane.
    RAS no_matte = fr;
    no_matte.plane8[3] = nullptr;
    testing::internal::CaptureStderr();
    roto_fill(&no_matte);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "roto ERROR: roto_fill needs an 8-bit matte plane\n");
    ras = nullptr;
    testing::internal::CaptureStderr();
    roto_init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "roto ERROR: roto_init called without a current frame raster\n");
    // An empty table keeps nothing, also an edge reaching below row 0.
    float p0[2] = {0, -1}, p1[2] = {1, 1};
    EXPECT_EQ(roto_edge(p0, p1), 0);
    ras = saved;
}
