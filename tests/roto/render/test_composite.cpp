// The frame matte and composite: sample instants, the region-bounded path renders against a
// whole-frame fill and blur, the hold-out, and the show modes at 8 and 16 bits.
#include "batch.h"
#include "blur.h"
#include "fill.h"
#include "frames.h"
#include "pool.h"
#include "render.h"
#include "render_int.h"

#include "gl_test.h"
#include "roto_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

namespace
{

const char *panel_desc = "100 100 499 399\n"
                         "Text_input;frame;1;10;10;80\n"
                         "Scrolling_list;Path names;;10;50;150;250\n"
                         "Radio_button;show;Roto|Matte|Image;200;80\n";

// The frame of these tests: 40 x 30 pixels with its origin at (-5, 3).
const int L = -5, B = 3, W = 40, H = 30;

class Composite : public ::testing::Test
{
  protected:
    std::string dir;

    void SetUp() override
    {
        dir = scratch_dir();
        roto_reset();
        hui = HUI_new(qmgr, panel_desc, "composite test");
    }
    void TearDown() override
    {
        roto_reset();
        remove_dir(dir);
    }

    void load(const std::vector<KeySpec> &keys,
              std::vector<std::pair<const char *, float>> prefs = {})
    {
        std::string file = dir + "/c.mp";
        write_doc(file, keys, make_prefs("", "bg.rgb", "o.", prefs, 30));
        ASSERT_EQ(init_mp(file.c_str()), 0);
        HUI_set_int(hui, "frame", 1);
    }

    // The frame's four planes, as bytes.
    static std::string frame_bytes(bool deep)
    {
        std::string bytes;
        for (int c = 0; c < 4; c++)
            bytes.append(deep ? (const char *)ras->plane16[c] : (const char *)ras->plane8[c],
                         (size_t)ras->npixels * (deep ? 2 : 1));
        return bytes;
    }

    // The frame made by new_frame (8 bits) and composited on each thread count in turn: the
    // bytes of every count after the first are those of the first.
    template <typename MakeFrame>
    void expect_threads_alike(std::initializer_list<int> counts, MakeFrame make_frame)
    {
        const int threads_before = roto_threads();
        std::string first;
        for (int threads : counts) {
            SCOPED_TRACE(threads);
            roto_set_threads(threads);
            make_frame();
            view_roto();
            if (first.empty())
                first = frame_bytes(false);
            else
                EXPECT_TRUE(frame_bytes(false) == first);
        }
        roto_set_threads(threads_before);
    }

    // A frame raster of the test box (or another) with colour and alpha; colour from test_pixel.
    void new_frame(bool deep, int l = L, int b = B, int w = W, int h = H)
    {
        RAS_destroy(ras);
        ras = deep ? RAS_new4Ls(l, b, l + w - 1, b + h - 1, 3, 1)
                   : RAS_new4L(l, b, l + w - 1, b + h - 1, 3, 1);
        for (int c = 0; c < 4; c++)
            for (int i = 0; i < ras->npixels; i++) {
                int v = c == 3 ? (deep ? 65535 : 255) : test_pixel(l + i % w, b + i / w, c, deep);
                if (deep)
                    ras->plane16[c][i] = (uint16_t)v;
                else
                    ras->plane8[c][i] = (uint8_t)v;
            }
    }
};

TEST_F(Composite, SampleInstants)
{
    static const struct {
        const char *id;
        float motion, exposure, samples;
        std::vector<float> expected;
    } cases[] = {
        {"off", 0, 0.5f, 10, {20}},
        {"one-sample", 1, 0.5f, 1, {20}},
        {"truncated-to-two", 1, 0.5f, 2.9f, {19.75f, 20.25f}},
        {"three-over-one", 1, 1, 3, {19.5f, 20, 20.5f}},
    };
    load({});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        MP_constant_write(preferences, "Motion blur", c.motion);
        MP_constant_write(preferences, "Exposure time", c.exposure);
        MP_constant_write(preferences, "Number of samples", c.samples);
        std::vector<float> t = roto_sample_instants(20);
        ASSERT_EQ(t.size(), c.expected.size());
        for (size_t i = 0; i < t.size(); i++)
            EXPECT_FLOAT_EQ(t[i], c.expected[i]);
    }
    // Ten samples over half a frame: 19.75, 19.8056 .. 20.25, and 20.0 is not among them.
    MP_constant_write(preferences, "Number of samples", 10);
    MP_constant_write(preferences, "Exposure time", 0.5f);
    std::vector<float> t = roto_sample_instants(20);
    ASSERT_EQ(t.size(), 10u);
    EXPECT_FLOAT_EQ(t[0], 19.75f);
    EXPECT_NEAR(t[1], 19.8056f, 1e-4);
    EXPECT_FLOAT_EQ(t[9], 20.25f);
    for (float v : t)
        EXPECT_GT(std::fabs(v - 20.0f), 0.01f);
}

// A blurred rectangle rendered through its bounded region equals the whole-frame fill of its
// four sides blurred over the whole plane, for each blur flag; and a second path elsewhere in
// the list leaves no trace in it.
TEST_F(Composite, BoundedRenderMatchesWholeFrame)
{
    const float x0 = 2.5f, y0 = 8.25f, x1 = 17.75f, y1 = 21.5f;
    const float blur = (float)std::exp(std::log(0.25) / 4.0);
    for (int flag : {ROTO_BLUR_IN, ROTO_BLUR_MID, ROTO_BLUR_OUT}) {
        SCOPED_TRACE(flag);
        // Reference: the whole frame filled, then blurred with the outline's box.
        std::vector<uint8_t> ref((size_t)W * H, 0);
        ROTO_fill_ctx *ctx = roto_fill_ctx_new();
        roto_ctx_init(ctx, L, B, W, H);
        float p[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (int i = 0; i < 4; i++)
            roto_ctx_edge(ctx, p[i], p[i + 1]);
        roto_ctx_fill(ctx, ref.data(), W);
        roto_fill_ctx_destroy(ctx);
        roto_blur_plane(nullptr, ref.data(), W, H, W, L, B, blur, blur, (int)x0, (int)y0, (int)x1,
                        (int)y1, flag);

        for (bool with_other : {false, true}) {
            SCOPED_TRACE(with_other ? "with another path" : "alone");
            std::vector<KeySpec> keys = {
                {"p", 1, box_path(x0, y0, x1, y1), 1, 0, blur, 1, (float)flag}};
            // "a" comes first in the list and lies apart from "p": blurred inward, its matte
            // stays inside its outline.
            if (with_other)
                keys.push_back({"a", 1, box_path(25, 25, 33, 31), 1, 0, blur, 1, ROTO_BLUR_IN});
            load(keys);
            new_frame(false);
            std::vector<uint8_t> m = roto_frame_matte();
            ASSERT_EQ(m.size(), ref.size());
            // Alone, the whole frame; with "a", up to where the tail of the blur of "p" meets it.
            int columns = with_other ? 20 - L : W;
            for (int y = 0; y < H; y++)
                for (int x = 0; x < columns; x++)
                    ASSERT_EQ(m[(size_t)y * W + x], ref[(size_t)y * W + x])
                        << "x " << L + x << " y " << B + y;
            if (with_other) {
                EXPECT_GT(m[(size_t)(28 - B) * W + (29 - L)], 0); // "a" was rendered
            }
        }
    }
}

// A curved path's matte is the fill of its outline flattened point by point by the rule: each
// segment in 4 equal pieces of its parameter, doubled (up to 64) while the middle of a piece lies
// more than 0.2 pixels from its chord in x or in y, every point evaluated from the curve. The
// path is a wobbly ring of Bezier points whose pieces need from 4 to 16 and more.
TEST_F(Composite, CurvedPathIsFilledAlongItsFlattenedOutline)
{
    const int l = -20, b = 10, w = 220, h = 200;
    const int n = 11;
    std::vector<float> xy;
    for (int i = 0; i < n; i++) {
        const double a = 2 * M_PI * i / n, r = 80 * (1 + 0.25 * std::sin(3 * a));
        xy.push_back((float)(90 + r * std::cos(a)));
        xy.push_back((float)(110 + r * std::sin(a)));
    }
    KeySpec key{"p", 1, xy};
    key.type = MP_BEZIER;
    load({key});
    MP_path *shape = MP_path_find(head, "p.1");
    ASSERT_NE(shape, nullptr);
    for (int i = 0; i < n; i++) { // handles along the ring's tangent, a third of a chord long
        const double a = 2 * M_PI * i / n, r = 80 * (1 + 0.25 * std::sin(3 * a));
        const double tx = -std::sin(a) * r * 2 * M_PI / n / 3,
                     ty = std::cos(a) * r * 2 * M_PI / n / 3;
        MP_value_write(shape, i, "x-", (float)(xy[2 * i] - tx));
        MP_value_write(shape, i, "y-", (float)(xy[2 * i + 1] - ty));
        MP_value_write(shape, i, "x+", (float)(xy[2 * i] + tx));
        MP_value_write(shape, i, "y+", (float)(xy[2 * i + 1] + ty));
    }

    MP_track_eval ex, ey;
    ASSERT_GE(MP_eval_prepare(shape, "x", &ex), 0);
    ASSERT_GE(MP_eval_prepare(shape, "y", &ey), 0);
    auto at = [&](float u, float p[2]) {
        p[0] = MP_eval_track(&ex, u);
        p[1] = MP_eval_track(&ey, u);
    };
    ROTO_fill_ctx *ctx = roto_fill_ctx_new();
    roto_ctx_init(ctx, l, b, w, h);
    const float d = 1.0f / (float)n;
    float first[2], prev[2];
    at(0.0f, first);
    std::copy(first, first + 2, prev);
    std::set<int> pieces;
    for (int seg = 0; seg < n; seg++) {
        const float a = (float)seg / (float)n;
        int k = 4;
        for (bool coarse = true; k < 64 && coarse;) {
            coarse = false;
            for (int j = 0; j < k && !coarse; j++) {
                float p0[2], p1[2], pm[2];
                at(a + d * (float)j / (float)k, p0);
                at(a + d * (float)(j + 1) / (float)k, p1);
                at(a + d * ((float)j + 0.5f) / (float)k, pm);
                coarse = std::fabs(pm[0] - (p0[0] + p1[0]) * 0.5f) > 0.2f ||
                         std::fabs(pm[1] - (p0[1] + p1[1]) * 0.5f) > 0.2f;
            }
            if (coarse)
                k *= 2;
        }
        pieces.insert(k);
        for (int i = 1; i <= k; i++) {
            float p[2];
            if (seg == n - 1 && i == k)
                std::copy(first, first + 2, p);
            else
                at(a + d * (float)i / (float)k, p);
            roto_ctx_edge(ctx, prev, p);
            std::copy(p, p + 2, prev);
        }
    }
    std::vector<uint8_t> ref((size_t)w * h, 0);
    roto_ctx_fill(ctx, ref.data(), w);
    roto_fill_ctx_destroy(ctx);
    EXPECT_GE(pieces.size(), 2u) << "every segment took the same number of pieces";

    new_frame(false, l, b, w, h);
    const std::vector<uint8_t> m = roto_frame_matte();
    ASSERT_EQ(m.size(), ref.size());
    size_t differ = 0;
    for (size_t i = 0; i < m.size(); i++)
        differ += m[i] != ref[i];
    EXPECT_EQ(differ, 0u);
}

// The hold-out scales the matte by 255 - P with the constant 0.003922; pass order follows the
// interior flag, not the list.
TEST_F(Composite, HoldOutOfABlurredInteriorPath)
{
    const float blur = (float)std::exp(std::log(0.25) / 3.0);
    KeySpec hole{"a_hole", 1, box_path(8, 10, 20, 20), 1, 1, blur, 1, 1};
    KeySpec inner_as_normal = hole;
    inner_as_normal.interior = 0;
    load({inner_as_normal});
    new_frame(false);
    std::vector<uint8_t> P = roto_frame_matte();

    // "a_hole" is first in the list but cut out after "z_outer" is added.
    load({hole, {"z_outer", 1, box_path(0, 5, 30, 28)}});
    std::vector<uint8_t> m = roto_frame_matte();
    ASSERT_EQ(m.size(), P.size());
    int partial = 0;
    for (size_t i = 0; i < m.size(); i++) {
        int x = L + (int)(i % W), y = B + (int)(i / W);
        bool outer = x >= 0 && x < 30 && y >= 5 && y < 28;
        int expected = !outer ? 0 : P[i] ? (int)((255 - P[i]) * 255 * 0.003922) : 255;
        ASSERT_EQ(m[i], expected) << "x " << x << " y " << y;
        partial += P[i] > 0 && P[i] < 255;
    }
    EXPECT_GT(partial, 20); // the blur made a soft edge to cut with
}

// Outside generation the show mode decides: Matte writes M everywhere, Image leaves the frame,
// Roto composites over the preferences' background.
// Several threads give the bytes of one thread, on frames large enough for several bands of
// every step shared out in bands, with and without motion blur, at 8 and 16 bits; frames of
// another size come in between, since the threads' buffers are kept from frame to frame and
// must start each frame clean.
TEST_F(Composite, ThreadsGiveTheSameBytes)
{
    std::vector<KeySpec> keys;
    for (int f : {1, 3}) {
        float d = f == 1 ? 0.0f : 9.0f;
        keys.push_back({"a", f, box_path(10 + d, 20, 150 + d, 120), 1, 0, 0.8f, 1, ROTO_BLUR_MID});
        keys.push_back(
            {"b", f, {200, 30 + d, 300, 60, 260 + d, 240, 180, 200}, 1, 0, 0.7f, 1, ROTO_BLUR_IN});
        keys.push_back({"c", f, box_path(40, 140 - d, 230, 250), 1, 0, 0.6f, 1, ROTO_BLUR_OUT});
        keys.push_back({"h", f, box_path(60 + d, 60, 220, 180 + d), 1, 1, 0.75f, 1, ROTO_BLUR_MID});
        // Small paths apart from the others and from each other: drawn straight into the frame
        // matte by whichever thread takes them.
        keys.push_back({"s1", f, box_path(2, 232, 8, 254 - d), 1, 0, 0.5f, 1, ROTO_BLUR_MID});
        keys.push_back({"s2", f, box_path(300, 4 + d, 316, 12), 1, 0, 0.0f, 1, ROTO_BLUR_MID});
    }
    static const struct {
        int l, b, w, h;
    } sizes[] = {{0, 0, 320, 260}, {-7, 5, 280, 300}, {-7, 5, 280, 300}, {0, 0, 320, 260}};
    const int threads_before = roto_threads();
    for (float motion : {0.0f, 1.0f})
        for (bool deep : {false, true}) {
            SCOPED_TRACE(std::string(deep ? "16-bit" : "8-bit") + (motion ? " motion blur" : ""));
            load(keys, {{"Motion blur", motion},
                        {"Number of samples", 4},
                        {"Exposure time", 0.9f},
                        {"bg_type", 2}});
            HUI_set_int(hui, "frame", 2);
            std::vector<std::string> one; // per size, with one thread
            // Threads adding straight into the frame matte where they do not overlap (and into
            // sums of their own where they do), or always into their own sums.
            for (int threads : {1, 2, 3, -2, -3}) {
                SCOPED_TRACE(threads);
                roto_set_threads(std::abs(threads));
                roto_set_direct_draw(threads > 0);
                for (size_t s = 0; s < 4; s++) {
                    new_frame(deep, sizes[s].l, sizes[s].b, sizes[s].w, sizes[s].h);
                    view_roto();
                    const std::string bytes = frame_bytes(deep);
                    if (threads == 1) {
                        one.push_back(bytes);
                        // The alpha plane is the frame matte (made in the plane itself at 8 bits).
                        const std::vector<uint8_t> &m = roto_frame_matte();
                        ASSERT_EQ(m.size(), (size_t)ras->npixels);
                        size_t differ = 0;
                        for (int i = 0; i < ras->npixels; i++)
                            differ += (deep ? ras->plane16[3][i] : ras->plane8[3][i]) !=
                                      (deep ? m[(size_t)i] << 8 : m[(size_t)i]);
                        EXPECT_EQ(differ, 0u) << "size " << s;
                    } else {
                        EXPECT_TRUE(bytes == one[s]) << "size " << s;
                    }
                }
                // Not a trivial scene: soft edges, the hole cut out of the paths around it.
                std::set<int> levels;
                for (int i = 0; i < ras->npixels; i++)
                    levels.insert(deep ? ras->plane16[3][i] >> 8 : ras->plane8[3][i]);
                EXPECT_GT(levels.size(), 50u);
                EXPECT_EQ(sample(ras, 3, 140, 100), 0); // inside the hole
                EXPECT_EQ(sample(ras, 3, 100, 220), deep ? 65280 : 255);
            }
        }
    roto_set_threads(threads_before);
    roto_set_direct_draw(true);
}

// The composite of a band runs in the paths' loop only once no path still being drawn reaches
// it: one slow, heavily blurred path over the lower rows of a wide frame, and a small one far
// above it, which the other thread draws before it takes the bands.
TEST_F(Composite, ABandIsCompositedOnlyOnceFinal)
{
    load({{"big", 1, box_path(0, 0, 2047, 90), 1, 0, 0.93f, 1, ROTO_BLUR_MID},
          {"small", 1, box_path(1000, 230, 1010, 240)},
          {"hole", 1, box_path(900, 40, 1100, 60), 1, 1}},
         {{"bg_type", 2}});
    expect_threads_alike({1, 2, 2, 2}, [&] { new_frame(false, 0, 0, 2048, 256); });
    // Blended edges under the big path, the hole cut out of it, the small path whole.
    EXPECT_EQ(sample(ras, 3, 1000, 50), 0);
    EXPECT_EQ(sample(ras, 3, 1005, 235), 255);
    int edge = sample(ras, 3, 500, 90);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    EXPECT_EQ(sample(ras, 1, 500, 250), 255); // the white background
}

// A path whose points are not all numbers orders and renders like any other on several threads
// (its edges through such points are dropped): the same bytes as one thread.
TEST_F(Composite, PointsNotNumbersOnThreads)
{
    load({{"nan", 1, {NAN, 5, 30, 5, 30, 25, 5, 25}, 1, 0, 0.8f},
          {"inf", 1, {2, 2, INFINITY, 2, 20, -INFINITY}},
          {"box", 1, box_path(3, 8, 20, 22), 1, 0, 0.7f}},
         {{"bg_type", 2}});
    expect_threads_alike({1, 2}, [&] { new_frame(false); });
    EXPECT_GT(sample(ras, 3, 12, 15), 150); // inside the box
}

// A path whose "interior" is neither 0 nor 1 (a file written by another program) is in neither
// pass: on any number of threads the matte is that of the other paths alone, not a hold-out.
TEST_F(Composite, InteriorNeitherZeroNorOneIsLeftOut)
{
    const std::vector<KeySpec> others = {{"box", 1, box_path(3, 8, 30, 25), 1, 0, 0.7f},
                                         {"edge", 1, box_path(-4, 4, 2, 10)}};
    load(others);
    new_frame(false);
    const std::vector<uint8_t> alone = roto_frame_matte();
    ASSERT_GT(alone[(size_t)((15 - B) * W + (15 - L))], 200); // inside the box
    const int threads_before = roto_threads();
    for (float interior : {2.0f, -1.0f}) {
        std::vector<KeySpec> keys = others;
        keys.insert(keys.begin() + 1, {"odd", 1, box_path(10, 10, 20, 20), 1, interior});
        load(keys);
        for (int threads : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << interior << " on " << threads << " threads");
            roto_set_threads(threads);
            new_frame(false);
            EXPECT_TRUE(roto_frame_matte() == alone);
        }
    }
    roto_set_threads(threads_before);
}

// A path that does not move has the same matte at every instant, so the mean of any number of
// samples is the matte without motion blur: at the most samples 16-bit sums hold (257) and
// beyond, where the sums of a full pixel need 32 bits.
TEST_F(Composite, MeanOfManySamplesIsExact)
{
    const int threads_before = roto_threads();
    const std::vector<KeySpec> keys = {{"p", 1, box_path(2.5f, 8.25f, 17.75f, 21.5f)}};
    load(keys);
    new_frame(false);
    const std::vector<uint8_t> still = roto_frame_matte();
    ASSERT_EQ(still.size(), (size_t)W * H);
    EXPECT_EQ(*std::max_element(still.begin(), still.end()), 255);
    for (float samples : {257.0f, 258.0f, 1000.0f})
        for (int threads : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << samples << " samples, " << threads << " threads");
            roto_set_threads(threads);
            load(keys, {{"Motion blur", 1}, {"Number of samples", samples}, {"Exposure time", 1}});
            new_frame(false);
            EXPECT_TRUE(roto_frame_matte() == still);
        }
    roto_set_threads(threads_before);
}

// The mean of the samples' 16-bit sums is their integer quotient for every sum a pixel can have,
// at every number of samples they serve.
TEST(SampleMean, IsTheIntegerQuotientOfEverySum)
{
    for (uint32_t n = 1; n <= 257; n++) {
        const float r = 1.0f / (float)n;
        for (uint32_t s = 0; s <= 255 * n; s++)
            if (roto_render::sample_mean16(s, r) != s / n)
                FAIL() << s << " / " << n << " gave " << (int)roto_render::sample_mean16(s, r);
    }
}

TEST_F(Composite, ShowModes)
{
    static const struct {
        const char *id;
        int show;
        bool deep;
        int out_rgb, out_alpha, in_alpha; // outside the path (x -5), inside; -2: unchanged
    } cases[] = {
        {"matte-8", 1, false, 0, 0, 255},
        {"matte-16", 1, true, 0, 0, 65280},
        {"image-8", 2, false, -2, 255, 255},
        {"roto-white-8", 0, false, 255, 0, 255},
        {"roto-white-16", 0, true, 65535, 0, 65280},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        load({{"p", 1, box_path(0, 5, 30, 28)}}, {{"bg_type", 2}});
        HUI_set_int(hui, "show", c.show);
        new_frame(c.deep);
        view_roto();
        int unchanged = test_pixel(-5, 3, 1, c.deep);
        EXPECT_EQ(sample(ras, 1, -5, 3), c.out_rgb == -2 ? unchanged : c.out_rgb);
        EXPECT_EQ(sample(ras, 3, -5, 3), c.out_alpha == 255 && c.deep ? 65535 : c.out_alpha);
        EXPECT_EQ(sample(ras, 3, 10, 10), c.in_alpha);
        int inside = sample(ras, 1, 10, 10);
        EXPECT_EQ(inside, c.show == 1 ? c.in_alpha : test_pixel(10, 10, 1, c.deep));
    }
}

} // namespace

namespace
{

// The bytes of every plane of a raster.
std::string raster_bytes(const RAS *r)
{
    std::string bytes;
    for (int c = 0; c < 6; c++) {
        const void *p = r->bpp == 2 ? (const void *)r->plane16[c] : (const void *)r->plane8[c];
        if (p)
            bytes.append((const char *)p, (size_t)r->npixels * (size_t)r->bpp);
        bytes += '|';
    }
    return bytes;
}

} // namespace

// Two documents rendered by two renderers on two threads at once give the bytes each gives
// alone, the plate they are composited from is only read, and neither document nor renderer
// sees the other's: nothing of a render is kept outside its records.
TEST(RendererRecord, TwoDocumentsOnTwoThreadsAtOnce)
{
    const std::string dir = scratch_dir();
    const std::vector<KeySpec> keys_a = {
        {"a", 1, {4, 4, 40, 6, 44, 30, 20, 40, 6, 28}, 1, 0, 0.7f, 1, 0},
        {"a", 3, {10, 6, 50, 10, 54, 36, 24, 44, 12, 30}, 1, 0, 0.7f, 1, 0},
        {"h", 1, {14, 14, 34, 16, 30, 32, 16, 30}, 1, 1, 0.5f, 1, 1},
    };
    const std::vector<KeySpec> keys_b = {
        {"b", 1, {30, 8, 60, 8, 60, 44, 30, 44}, 1, 0, 0.85f, 1, 2},
        {"b", 3, {20, 4, 50, 4, 50, 40, 20, 40}, 1, 0, 0.85f, 1, 2},
    };
    write_doc(dir + "/a.mp", keys_a, make_prefs("", "bg.rgb", "o.", {{"bg_type", 3}}, 3));
    write_doc(dir + "/b.mp", keys_b,
              make_prefs("", "bg.rgb", "o.",
                         {{"Motion blur", 1}, {"Number of samples", 5}, {"Exposure time", 0.8f}},
                         3));
    ROTO_doc *a = doc_new(), *b = doc_new();
    ASSERT_EQ(doc_load(a, (dir + "/a.mp").c_str()), 0);
    ASSERT_EQ(doc_load(b, (dir + "/b.mp").c_str()), 0);
    RAS *plate = RAS_new4L(0, 0, 63, 47, 3, 0);
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < plate->npixels; i++)
            plate->plane8[c][i] = (uint8_t)test_pixel(i % 64, i / 64, c, false);
    const std::string plate_bytes = raster_bytes(plate);

    // Each render: frame 2 of its document over the plate, as a composite over grey (a) or a
    // motion-blurred matte alone (b).
    auto render = [&](ROTO_renderer *r, const ROTO_doc *doc, bool composite, RAS **out) {
        ROTO_frame f;
        f.frame = 2;
        f.window = plate->window;
        ROTO_apply_args args;
        args.mode = composite ? ROTO_APPLY_COMPOSITE : ROTO_APPLY_ALPHA;
        args.background = ROTO_BG_GREY;
        return roto_render_frame(r, doc, f, plate, args, out);
    };
    ROTO_renderer *ra = roto_renderer_new(2), *rb = roto_renderer_new(2);
    RAS *out_a = nullptr, *out_b = nullptr;
    ASSERT_EQ(render(ra, a, true, &out_a), 0);
    ASSERT_EQ(render(rb, b, false, &out_b), 0);
    const std::string alone_a = raster_bytes(out_a), alone_b = raster_bytes(out_b);
    EXPECT_EQ(raster_bytes(plate), plate_bytes);
    // Not trivial: soft edges in both, a hole in a's, and the two differ.
    std::set<int> levels;
    for (int i = 0; i < out_a->npixels; i++)
        levels.insert(out_a->plane8[3][i]);
    EXPECT_GT(levels.size(), 10u);
    EXPECT_NE(std::string((const char *)out_a->plane8[3], (size_t)out_a->npixels),
              std::string((const char *)out_b->plane8[3], (size_t)out_b->npixels));

    bool same_a = true, same_b = true;
    std::thread ta([&] {
        for (int k = 0; k < 20; k++) {
            same_a = same_a && render(ra, a, true, &out_a) == 0;
            same_a = same_a && raster_bytes(out_a) == alone_a;
        }
    });
    std::thread tb([&] {
        for (int k = 0; k < 20; k++) {
            same_b = same_b && render(rb, b, false, &out_b) == 0;
            same_b = same_b && raster_bytes(out_b) == alone_b;
        }
    });
    ta.join();
    tb.join();
    EXPECT_TRUE(same_a);
    EXPECT_TRUE(same_b);
    EXPECT_EQ(raster_bytes(plate), plate_bytes);
    RAS_destroy(out_a);
    RAS_destroy(out_b);
    RAS_destroy(plate);
    roto_renderer_destroy(ra);
    roto_renderer_destroy(rb);
    doc_destroy(a);
    doc_destroy(b);
    remove_dir(dir);
}
