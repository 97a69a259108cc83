// The bounded, fast fill and blur against the plain whole-raster rendering, on random outlines.
#include "blur.h"
#include "blur_builds.h"
#include "blur_int.h"
#include "fill.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

struct Outline {
    std::vector<ref_point> pts;
    int x_min, y_min, x_max, y_max; // whole-pixel box, truncated as the frame matte does
};

// The whole-pixel box of the outline's points, truncated as the frame matte does.
void set_box(Outline &o)
{
    o.x_min = o.x_max = (int)o.pts[0].x;
    o.y_min = o.y_max = (int)o.pts[0].y;
    for (const ref_point &p : o.pts) {
        o.x_min = std::min(o.x_min, (int)p.x), o.x_max = std::max(o.x_max, (int)p.x);
        o.y_min = std::min(o.y_min, (int)p.y), o.y_max = std::max(o.y_max, (int)p.y);
    }
}

// A star or blob around a random centre, often crossing the raster's sides, either direction,
// on a raster whose origin is (left, bottom).
Outline random_outline(std::mt19937 &rng, int w, int h, int left, int bottom)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const int n = 5 + (int)(u(rng) * 30);
    const bool star = u(rng) < 0.5f;
    const float cx = left - 0.2f * w + u(rng) * 1.4f * w;
    const float cy = bottom - 0.2f * h + u(rng) * 1.4f * h;
    const float radius = 2.0f + u(rng) * 0.45f * (float)std::max(w, h);
    Outline o;
    for (int i = 0; i < n; i++) {
        const float a = 6.2831853f * (float)i / (float)n;
        float rr = radius * (star ? ((i & 1) ? 0.45f : 1.0f) : 0.75f + 0.25f * u(rng));
        o.pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    if (u(rng) < 0.5f)
        std::reverse(o.pts.begin(), o.pts.end());
    set_box(o);
    return o;
}

void add_edges(ROTO_fill_ctx *ctx, const Outline &o)
{
    for (size_t i = 0; i < o.pts.size(); i++) {
        const ref_point &a = o.pts[i], &b = o.pts[(i + 1) % o.pts.size()];
        float p0[2] = {a.x, a.y}, p1[2] = {b.x, b.y};
        roto_ctx_edge(ctx, p0, p1);
    }
}

// n values of a plane that a path is added into: any value, many near 255 (where the sum
// saturates).
std::vector<uint8_t> random_sum(std::mt19937 &rng, size_t n)
{
    std::vector<uint8_t> sum(n);
    for (uint8_t &v : sum)
        v = (uint8_t)(rng() % 4 == 0 ? 255 - rng() % 8 : rng() % 256);
    return sum;
}

bool same_region(const ROTO_region &a, const ROTO_region &b)
{
    return a.col0 == b.col0 && a.col1 == b.col1 && a.row0 == b.row0 && a.row1 == b.row1;
}

// A plane held over the region only, all 0, as a frame's threads hold a path's matte.
struct Held {
    std::vector<uint8_t> pix;
    ROTO_window win;
    explicit Held(const ROTO_region &r)
        : pix((size_t)(r.col1 - r.col0 + 1) * (size_t)(r.row1 - r.row0 + 1), 0),
          win(roto_window_over(pix.data(), r))
    {
    }
    // Every sample of the window against the whole plane `want` (w wide), and `want` 0 outside.
    void expect_holds(const std::vector<uint8_t> &want, int w, int h) const
    {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const bool in = x >= win.col0 && x < win.col0 + win.cols && y >= win.row0 &&
                                y < win.row0 + win.rows;
                const uint8_t got =
                    in ? pix[(size_t)(y - win.row0) * (size_t)win.cols + (size_t)(x - win.col0)]
                       : 0;
                ASSERT_EQ(got, want[(size_t)y * (size_t)w + (size_t)x]) << x << "," << y;
            }
    }
};

} // namespace

TEST(MatteReference, FillAndBoundedFillMatchTheWholeRasterRendering)
{
    std::mt19937 rng(20261212);
    ROTO_fill_ctx *ctx = roto_fill_ctx_new();
    for (int it = 0; it < 300; it++) {
        SCOPED_TRACE(it);
        const int w = 20 + (int)(rng() % 90), h = 20 + (int)(rng() % 70);
        const int left = (int)(rng() % 41) - 20, bottom = (int)(rng() % 41) - 20;
        Outline o = random_outline(rng, w, h, left, bottom);
        std::vector<uint8_t> want = ref_fill(w, h, left, bottom, {o.pts});

        std::vector<uint8_t> whole((size_t)w * (size_t)h, 0x5A);
        roto_ctx_init(ctx, left, bottom, w, h);
        add_edges(ctx, o);
        roto_ctx_fill(ctx, whole.data(), w);
        ASSERT_EQ(whole, want);

        // The bounded form over a cleared plane gives the same bytes, and never writes outside
        // the region it reports.
        std::vector<uint8_t> bounded((size_t)w * (size_t)h, 0);
        roto_ctx_init(ctx, left, bottom, w, h);
        add_edges(ctx, o);
        const ROTO_region predicted = roto_ctx_region(ctx); // what the threads claim beforehand
        ROTO_region r = roto_ctx_fill_region(ctx, bounded.data(), w);
        ASSERT_EQ(bounded, want);
        ASSERT_TRUE(same_region(predicted, r));
        // The fill that adds: over a plane of any values, each gains the fill's value
        // (saturating), and the region is the same.
        std::vector<uint8_t> sum = random_sum(rng, (size_t)w * (size_t)h);
        const std::vector<uint8_t> sum0 = sum;
        roto_ctx_init(ctx, left, bottom, w, h);
        add_edges(ctx, o);
        ASSERT_TRUE(same_region(roto_ctx_fill_add(ctx, sum.data(), w), r));
        for (size_t i = 0; i < sum.size(); i++)
            ASSERT_EQ(sum[i], std::min(255, sum0[i] + want[i])) << "at " << i;
        // Into a plane held over the region only: the same bytes; a window a column or a row
        // short of the region is refused, with nothing written (checked now and then: each
        // refusal is reported on standard error).
        if (!roto_region_empty(r)) {
            Held held(r);
            roto_ctx_init(ctx, left, bottom, w, h);
            add_edges(ctx, o);
            ASSERT_TRUE(same_region(roto_ctx_fill_window(ctx, held.win), r));
            held.expect_holds(want, w, h);
            // Added into such a window that is all 0: the same bytes again.
            Held zero(r);
            roto_ctx_init(ctx, left, bottom, w, h);
            add_edges(ctx, o);
            ASSERT_TRUE(same_region(roto_ctx_fill_window_add(ctx, zero.win), r));
            zero.expect_holds(want, w, h);
            for (int shrink = 0; shrink < 4 && it % 50 == 0; shrink++) {
                Held small(r);
                small.win.col0 += shrink == 0;
                small.win.cols -= shrink <= 1;
                small.win.row0 += shrink == 2;
                small.win.rows -= shrink >= 2;
                std::fill(small.pix.begin(), small.pix.end(), 0x77);
                roto_ctx_init(ctx, left, bottom, w, h);
                add_edges(ctx, o);
                ASSERT_TRUE(roto_region_empty(roto_ctx_fill_window(ctx, small.win))) << shrink;
                ASSERT_TRUE(std::all_of(small.pix.begin(), small.pix.end(),
                                        [](uint8_t v) { return v == 0x77; }));
            }
        }
        std::vector<uint8_t> marked((size_t)w * (size_t)h, 0x77);
        roto_ctx_init(ctx, left, bottom, w, h);
        add_edges(ctx, o);
        roto_ctx_fill_region(ctx, marked.data(), w);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                const bool in = x >= r.col0 && x <= r.col1 && y >= r.row0 && y <= r.row1;
                if (!in) {
                    ASSERT_EQ(marked[(size_t)y * (size_t)w + (size_t)x], 0x77) << x << "," << y;
                }
            }
    }
    roto_fill_ctx_destroy(ctx);
}

// Outlines whose vertices lie on a grid of whole, half and quarter pixels: pieces that end on a
// pixel's side or a row's top, start where another ends, stand vertical or lie flat, several in
// one pixel, and loops that overlap. The sweep takes such pixels by its general path and the
// lone-piece ones by its short cuts; both must give the plain rendering's bytes, written and
// added.
TEST(MatteReference, FillOfOutlinesOnAGridMatchesTheWholeRasterRendering)
{
    std::mt19937 rng(20261214);
    ROTO_fill_ctx *ctx = roto_fill_ctx_new();
    for (int it = 0; it < 400; it++) {
        SCOPED_TRACE(it);
        const int w = 8 + (int)(rng() % 40), h = 8 + (int)(rng() % 30);
        const float step = it % 3 == 0 ? 1.0f : it % 3 == 1 ? 0.5f : 0.25f;
        std::vector<std::vector<ref_point>> loops(1 + rng() % 3);
        for (std::vector<ref_point> &loop : loops) {
            const int n = 3 + (int)(rng() % 10);
            for (int i = 0; i < n; i++) {
                const float x = (float)((int)(rng() % (unsigned)((w + 4) / step)) - 2 / step) * step;
                const float y = (float)((int)(rng() % (unsigned)((h + 4) / step)) - 2 / step) * step;
                // Now and then straight on from the vertex before, across or down.
                if (i > 0 && rng() % 3 == 0)
                    loop.push_back(rng() % 2 ? ref_point{loop.back().x, y}
                                             : ref_point{x, loop.back().y});
                else
                    loop.push_back({x, y});
            }
        }
        const std::vector<uint8_t> want = ref_fill(w, h, 0, 0, loops);
        auto edges = [&] {
            roto_ctx_init(ctx, 0, 0, w, h);
            for (const std::vector<ref_point> &loop : loops)
                for (size_t i = 0; i < loop.size(); i++) {
                    const ref_point &a = loop[i], &b = loop[(i + 1) % loop.size()];
                    float p0[2] = {a.x, a.y}, p1[2] = {b.x, b.y};
                    roto_ctx_edge(ctx, p0, p1);
                }
        };
        std::vector<uint8_t> got((size_t)w * (size_t)h, 0x5A);
        edges();
        roto_ctx_fill(ctx, got.data(), w);
        ASSERT_EQ(got, want);
        std::vector<uint8_t> sum = random_sum(rng, (size_t)w * (size_t)h);
        const std::vector<uint8_t> sum0 = sum;
        edges();
        roto_ctx_fill_add(ctx, sum.data(), w);
        for (size_t i = 0; i < sum.size(); i++)
            ASSERT_EQ(sum[i], std::min(255, sum0[i] + want[i])) << "at " << i;
    }
    roto_fill_ctx_destroy(ctx);
}

// Every region worker built for this processor.
static std::vector<std::pair<const char *, blur_worker>> workers()
{
    return BLUR_BUILDS(&blur_region_generic, &blur_region_avx2, &blur_region_avx512);
}

// The outline filled and blurred by the worker over a raster of w x h at (left, bottom) against
// the whole-raster rendering: written back, every byte the same and every nonzero one inside
// the returned region; added into a sum plane instead, the sum gains the same values
// (saturating), the matte is left 0, and the region is the same.
static void check_blur(blur_worker worker, ROTO_blur_work *work, ROTO_fill_ctx *ctx,
                       std::mt19937 &rng, const Outline &o, int w, int h, int left, int bottom,
                       float bx, float by, int flag)
{
    std::vector<uint8_t> want = ref_fill(w, h, left, bottom, {o.pts});
    ref_blur(want, w, h, left, bottom, bx, by, o.x_min, o.y_min, o.x_max, o.y_max, flag);

    std::vector<uint8_t> got((size_t)w * (size_t)h, 0);
    roto_ctx_init(ctx, left, bottom, w, h);
    add_edges(ctx, o);
    roto_ctx_fill_region(ctx, got.data(), w);
    std::vector<uint8_t> filled = got;
    ROTO_region r = blur_plane_with(worker, work, got.data(), nullptr, w, h, w, left, bottom, bx,
                                    by, o.x_min, o.y_min, o.x_max, o.y_max, flag);
    ASSERT_EQ(got, want) << "flag " << flag << " bx " << bx << " by " << by;
    // The region is known before blurring (the threads of a frame claim it beforehand).
    ASSERT_TRUE(same_region(
        r, roto_blur_region(w, h, left, bottom, bx, by, o.x_min, o.y_min, o.x_max, o.y_max, flag)));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (got[(size_t)y * (size_t)w + (size_t)x] != 0) {
                ASSERT_TRUE(x >= r.col0 && x <= r.col1 && y >= r.row0 && y <= r.row1)
                    << x << "," << y;
            }

    std::vector<uint8_t> sum = random_sum(rng, filled.size());
    const std::vector<uint8_t> sum0 = sum;
    ROTO_region ra = blur_plane_with(worker, work, filled.data(), sum.data(), w, h, w, left, bottom,
                                     bx, by, o.x_min, o.y_min, o.x_max, o.y_max, flag);
    EXPECT_TRUE(same_region(ra, r));
    for (size_t i = 0; i < sum.size(); i++) {
        ASSERT_EQ(sum[i], std::min(255, sum0[i] + want[i])) << "at " << i;
        ASSERT_EQ(filled[i], 0) << "at " << i;
    }

    // The same with the matte held over the region of the fill and the blur only, as a frame's
    // threads hold it: written back in place, and added into a sum (the window left all 0).
    roto_ctx_init(ctx, left, bottom, w, h);
    add_edges(ctx, o);
    const ROTO_region reach = roto_region_union(roto_ctx_region(ctx), r);
    if (roto_region_empty(reach))
        return;
    for (bool add : {false, true}) {
        SCOPED_TRACE(add ? "added" : "in place");
        Held held(reach);
        roto_ctx_init(ctx, left, bottom, w, h);
        add_edges(ctx, o);
        roto_ctx_fill_window(ctx, held.win);
        sum = sum0;
        ROTO_region rw =
            blur_window_with(worker, work, held.win, add ? sum.data() : nullptr, w, h, w, left,
                             bottom, bx, by, o.x_min, o.y_min, o.x_max, o.y_max, flag);
        EXPECT_TRUE(same_region(rw, r));
        if (!add) {
            held.expect_holds(want, w, h);
            continue;
        }
        for (size_t i = 0; i < sum.size(); i++)
            ASSERT_EQ(sum[i], std::min(255, sum0[i] + want[i])) << "at " << i;
        ASSERT_TRUE(
            std::all_of(held.pix.begin(), held.pix.end(), [](uint8_t v) { return v == 0; }));
    }
}

TEST(MatteReference, BoundedBlurMatchesTheWholeRasterRendering)
{
    for (const auto &worker : workers()) {
        SCOPED_TRACE(worker.first);
        std::mt19937 rng(777);
        ROTO_fill_ctx *ctx = roto_fill_ctx_new();
        ROTO_blur_work *work = roto_blur_work_new();
        const double widths[] = {1, 2, 2.5, 4, 8, 13}; // 2: the recursive step is a plain mean
        for (int it = 0; it < 120; it++) {
            SCOPED_TRACE(it);
            const int w = 24 + (int)(rng() % 80), h = 24 + (int)(rng() % 60);
            const int left = (int)(rng() % 21) - 10, bottom = (int)(rng() % 21) - 10;
            Outline o = random_outline(rng, w, h, left, bottom);
            const int flag = (int)(rng() % 4); // 3 is Mid
            const float bx = (float)std::pow(0.25, 1.0 / widths[rng() % 6]);
            const float by = (rng() % 3 == 0) ? (float)std::pow(0.25, 1.0 / widths[rng() % 6]) : bx;

            check_blur(worker.second, work, ctx, rng, o, w, h, left, bottom, bx, by, flag);
            if (HasFatalFailure())
                break;
        }
        roto_blur_work_destroy(work);
        roto_fill_ctx_destroy(ctx);
    }
}

namespace
{

// A star or blob well inside a raster of w x h at (left, bottom), large enough that most of its
// region is either inside it or outside it far from its edge.
Outline large_outline(std::mt19937 &rng, int w, int h, int left, int bottom)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const int n = 8 + (int)(u(rng) * 32);
    const bool star = u(rng) < 0.5f;
    const float cx = left + (0.35f + 0.3f * u(rng)) * w, cy = bottom + (0.35f + 0.3f * u(rng)) * h;
    const float radius = (0.35f + 0.1f * u(rng)) * (float)std::min(w, h);
    Outline o;
    for (int i = 0; i < n; i++) {
        const float a = 6.2831853f * (float)i / (float)n;
        float rr = radius * (star ? ((i & 1) ? 0.55f : 1.0f) : 0.8f + 0.2f * u(rng));
        o.pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    set_box(o);
    return o;
}

} // namespace

// In and Out over large outlines, where the blur takes the flat inside and outside apart from the
// blocks along the edge: the same bytes as the whole-raster rendering, written back or added.
TEST(MatteReference, LargeOutlinesInAndOutMatchTheWholeRasterRendering)
{
    for (const auto &worker : workers()) {
        SCOPED_TRACE(worker.first);
        std::mt19937 rng(4242);
        ROTO_fill_ctx *ctx = roto_fill_ctx_new();
        ROTO_blur_work *work = roto_blur_work_new();
        const double widths[] = {1.5, 3, 6, 8, 13, 24};
        for (int it = 0; it < 10; it++) {
            SCOPED_TRACE(it);
            const int w = 640 + (int)(rng() % 160), h = 600 + (int)(rng() % 160);
            const int left = (int)(rng() % 41) - 20, bottom = (int)(rng() % 41) - 20;
            Outline o = large_outline(rng, w, h, left, bottom);
            const int flag = (it & 1) ? ROTO_BLUR_OUT : ROTO_BLUR_IN;
            const float bx = (float)std::pow(0.25, 1.0 / widths[rng() % 6]);
            const float by = (rng() % 3 == 0) ? (float)std::pow(0.25, 1.0 / widths[rng() % 6]) : bx;

            check_blur(worker.second, work, ctx, rng, o, w, h, left, bottom, bx, by, flag);
            if (HasFatalFailure())
                break;
        }
        roto_blur_work_destroy(work);
        roto_fill_ctx_destroy(ctx);
    }
}

// In and Out where the matte changes from one block of 16 columns to the next, or from one row to
// the next, with no pixel partly covered between them (rectangles on whole pixels, on the blocks'
// bounds): the blur must still take the change for an edge. And boxes wide enough (2n + 1 of 128
// or more) that their quotients are divisions rather than products with the reciprocal.
TEST(MatteReference, InAndOutOnBlockBoundsAndWideBoxes)
{
    static const struct {
        const char *id;
        float x0, y0, x1, y1; // the rectangle, image coordinates
        double width;         // the blur in pixels
    } cases[] = {
        {"block-bounds-8", 32, 20, 96, 60, 8},
        {"one-row-one-block-1", 48, 16, 64, 17, 1},
        {"half-pixels-8", 32.5f, 20.5f, 95.5f, 59.5f, 8},
        {"offset-block-3", 17, 33, 47, 34, 3},
        {"wide-40", 30.25f, 10, 150, 90.75f, 40}, // 81: the product
        {"wide-70", 64, 40, 100, 70, 70},         // 141: the division
        {"wide-100", 80, 48, 96, 64, 100},        // 201, over the whole raster
    };
    const int w = 200, h = 130;
    for (const auto &worker : workers()) {
        SCOPED_TRACE(worker.first);
        std::mt19937 rng(99);
        ROTO_fill_ctx *ctx = roto_fill_ctx_new();
        ROTO_blur_work *work = roto_blur_work_new();
        for (const auto &c : cases) {
            SCOPED_TRACE(c.id);
            Outline o;
            o.pts = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
            set_box(o);
            const float b = (float)std::pow(0.25, 1.0 / c.width);
            for (int flag : {ROTO_BLUR_IN, ROTO_BLUR_OUT})
                check_blur(worker.second, work, ctx, rng, o, w, h, 0, 0, b, b, flag);
            if (HasFatalFailure())
                break;
        }
        roto_blur_work_destroy(work);
        roto_fill_ctx_destroy(ctx);
    }
}
