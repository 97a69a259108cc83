// The shape of a path between its keys: neighbour choice, the linear blend of two keys and the
// parabolic-blend weights of three and four keys through the key times.
#include "doc_fixture.h"

#include <cmath>
#include <memory>

namespace
{

struct TmpDeleter {
    void operator()(MP_path *p) const { MP_path_destroy(p); }
};
using Tmp = std::unique_ptr<MP_path, TmpDeleter>;

// The blend result, owned when it is a "tmp" record.
Tmp interp(const char *name, float t)
{
    MP_path *p = mp_interp_path(name, t);
    EXPECT_NE(p, nullptr);
    EXPECT_STREQ(p ? MP_path_name(p) : "", "tmp");
    return Tmp(p);
}

// Keys whose point k has x = 1 at key k and 0 at the others, so that point k of a blend reads
// the weight of key k directly. y holds the key's frame for a plain linear check.
void weight_keys(std::vector<int> frames)
{
    doc_reset();
    for (size_t k = 0; k < frames.size(); k++) {
        std::vector<std::pair<float, float>> pts;
        for (size_t j = 0; j < frames.size(); j++)
            pts.push_back({j == k ? 1.0f : 0.0f, (float)frames[k]});
        doc_key("w", frames[k], pts);
    }
}

std::vector<float> weights_at(float t)
{
    Tmp r = interp("w", t);
    std::vector<float> w;
    for (int i = 0; r && i < MP_num_points(r.get()); i++)
        w.push_back(MP_value_read(r.get(), i, "x"));
    return w;
}

// Catmull-Rom weights of four control values at local parameter u.
std::vector<double> catmull_rom(double u)
{
    double u2 = u * u, u3 = u2 * u;
    return {0.5 * (-u3 + 2 * u2 - u), 0.5 * (3 * u3 - 5 * u2 + 2), 0.5 * (-3 * u3 + 4 * u2 + u),
            0.5 * (u3 - u2)};
}

} // namespace

TEST(DocInterp, TwoKeysBlendLinearly)
{
    doc_reset();
    MP_path *k10 = doc_key("p", 10, {{0, 0}, {10, 40}});
    MP_path *k20 = doc_key("p", 20, {{20, 10}, {30, 0}});
    // Outside the keys the key itself is the shape: not a copy, not a "tmp".
    EXPECT_EQ(mp_interp_path("p", 5), k10);
    EXPECT_EQ(mp_interp_path("p", 10), k10);
    EXPECT_EQ(mp_interp_path("p", 25), k20);
    static const struct {
        const char *id;
        float t;
        float x0, y0, x1, y1;
    } cases[] = {
        {"midpoint", 15, 10, 5, 20, 20},
        {"quarter", 12.5f, 5, 2.5f, 15, 30},
        {"at-later-key", 20, 20, 10, 30, 0}, // a key exactly at t counts as after
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        Tmp r = interp("p", c.t);
        ASSERT_TRUE(r);
        ASSERT_EQ(MP_num_points(r.get()), 2);
        EXPECT_FLOAT_EQ(MP_value_read(r.get(), 0, "x"), c.x0);
        EXPECT_FLOAT_EQ(MP_value_read(r.get(), 0, "y"), c.y0);
        EXPECT_FLOAT_EQ(MP_value_read(r.get(), 1, "x"), c.x1);
        EXPECT_FLOAT_EQ(MP_value_read(r.get(), 1, "y"), c.y1);
        // The handle tracks blend too (they are the positions + 100).
        EXPECT_FLOAT_EQ(MP_value_read(r.get(), 0, "x-"), c.x0 + 100);
        EXPECT_FLOAT_EQ(MP_value_read(r.get(), 1, "y+"), c.y1 + 100);
    }
}

TEST(DocInterp, FractionalTimeBetweenAdjacentFrames)
{
    weight_keys({12, 13});
    std::vector<float> w = weights_at(12.25f);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_FLOAT_EQ(w[0], 0.75f);
    EXPECT_FLOAT_EQ(w[1], 0.25f);
}

TEST(DocInterp, OnlyKeysOfTheNamedPathTakePart)
{
    doc_reset();
    doc_key("path_1", 0, {{0, 0}});
    doc_key("path_10", 5, {{1000, 1000}}); // shares the first characters, not the name
    doc_key("path_1", 10, {{10, 20}});
    doc_key("path_1x", 4, {{-500, -500}});
    Tmp r = interp("path_1", 5);
    ASSERT_TRUE(r);
    EXPECT_FLOAT_EQ(MP_value_read(r.get(), 0, "x"), 5);
    EXPECT_FLOAT_EQ(MP_value_read(r.get(), 0, "y"), 10);
    EXPECT_EQ(mp_interp_path("path", 5), nullptr);
    EXPECT_EQ(mp_interp_path("nothing", 5), nullptr);
}

TEST(DocInterp, TimingRecordWeights)
{
    std::vector<double> cr = catmull_rom(0.5);
    static const struct {
        const char *id;
        std::vector<int> frames;
        float t;
        std::vector<double> expected;
    } cases[] = {
        // Evenly spaced: the Catmull-Rom weights at u = 0.5.
        {"four-even", {0, 10, 20, 30}, 15, {-0.0625, 0.5625, 0.5625, -0.0625}},
        // Three keys: the missing outer value is 2 x first - second (first segment) or
        // 2 x last - second to last (last segment).
        {"three-first-segment", {0, 10, 20}, 5, {0.4375, 0.625, -0.0625}},
        {"three-last-segment", {0, 10, 20}, 15, {-0.0625, 0.625, 0.4375}},
        // Symmetric unequal spacing: the time inversion lands on the middle of the segment.
        {"four-unequal-symmetric", {0, 10, 40, 50}, 25, {cr[0], cr[1], cr[2], cr[3]}},
        // A time at a key gives that key weight 1 (a motion-blur sub-frame can ask for it).
        {"at-key-three", {0, 10, 40, 50}, 10, {0, 1, 0, 0}},
        {"at-key-four", {0, 10, 20, 30}, 20, {0, 0, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        weight_keys(c.frames);
        std::vector<float> w = weights_at(c.t);
        ASSERT_EQ(w.size(), c.frames.size());
        for (size_t k = 0; k < w.size(); k++)
            EXPECT_NEAR(w[k], k < c.expected.size() ? c.expected[k] : 0.0, 1e-5) << "key " << k;
    }
}

TEST(DocInterp, UnequalSpacingWeightsComeFromTheTimeInversion)
{
    // Keys 0, 10, 40, 50 at t = 20: the key-time curve of the middle segment is
    // T(u) = 10 + 20u + 30u^2 - 20u^3 (Catmull-Rom through 0, 10, 40, 50); the weights are the
    // Catmull-Rom weights at the u where T(u) = 20, not at the linear 1/3.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; i++) {
        double m = (lo + hi) / 2;
        (10 + 20 * m + 30 * m * m - 20 * m * m * m < 20 ? lo : hi) = m;
    }
    std::vector<double> expected = catmull_rom(lo);
    std::vector<double> linear = catmull_rom(1.0 / 3.0);
    weight_keys({0, 10, 40, 50});
    std::vector<float> w = weights_at(20);
    ASSERT_EQ(w.size(), 4u);
    for (size_t k = 0; k < 4; k++)
        EXPECT_NEAR(w[k], expected[k], 1e-4) << "key " << k;
    EXPECT_GT(std::fabs(w[1] - linear[1]), 0.01);
    // The weights still sum to 1, so a shape common to all keys is kept.
    Tmp r = interp("w", 20);
    EXPECT_NEAR(MP_value_read(r.get(), 0, "x") + MP_value_read(r.get(), 1, "x") +
                    MP_value_read(r.get(), 2, "x") + MP_value_read(r.get(), 3, "x"),
                1.0, 1e-5);
}

TEST(DocInterp, NeighboursAreTheClosestKeysWhateverTheOrder)
{
    // Keys stored out of frame order, with far keys on both sides that must not take part.
    doc_reset();
    for (int f : {50, 0, 30, -20, 10, 20, 100})
        doc_key("p", f, {{(float)f, (float)(f * f)}});
    // Around 15 the four closest keys are 0, 10, 20, 30 (evenly spaced): x is linear in the
    // frame, so the blend reproduces it exactly; y = f^2 shows the curve's own value.
    Tmp r = interp("p", 15);
    ASSERT_TRUE(r);
    EXPECT_NEAR(MP_value_read(r.get(), 0, "x"), 15, 1e-4);
    EXPECT_NEAR(MP_value_read(r.get(), 0, "y"),
                -0.0625 * 0 + 0.5625 * 100 + 0.5625 * 400 - 0.0625 * 900, 1e-3);
}

TEST(DocInterp, TmpCarriesTheEarlierKeysSettings)
{
    doc_reset();
    MP_path *a = doc_key("p", 10, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 2}}, 3);
    doc_key("p", 20, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 2}}, 1);
    MP_closed_write(a, 1);
    MP_constant_write(a, "interior", 1);
    MP_constant_write(a, "blur", 0.8f);
    MP_constant_write(a, "blur_flag", 2);
    // Runs: points 0..1 Bezier, a break at 2 starting a Linear run, a break at 4 (Bspline).
    MP_type_write(a, 0, MP_BEZIER);
    MP_brk_write(a, 2, 1);
    MP_type_write(a, 2, MP_LINEAR);
    MP_brk_write(a, 4, 1);
    MP_type_write(a, 4, MP_BSPLINE);
    Tmp r = interp("p", 15);
    ASSERT_TRUE(r);
    EXPECT_EQ(MP_closed_read(r.get()), 1);
    EXPECT_EQ(MP_constant_read(r.get(), "interior"), 1.0f);
    EXPECT_FLOAT_EQ(MP_constant_read(r.get(), "blur"), 0.8f);
    EXPECT_EQ(MP_constant_read(r.get(), "blur_flag"), 2.0f);
    EXPECT_EQ(MP_constant_read(r.get(), "valid"), 0.0f);
    ASSERT_EQ(MP_num_points(r.get()), 5);
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MP_brk_read(r.get(), i), MP_brk_read(a, i));
        EXPECT_EQ(MP_type_read(r.get(), i), MP_type_read(a, i));
    }
    EXPECT_EQ(MP_type_read(r.get(), 3), MP_LINEAR);
}

TEST(DocInterp, MissingPointsAndTracksReadAsZero)
{
    // A later key with fewer points, lacking a handle track (a hand-edited or damaged file).
    doc_reset();
    doc_key("p", 10, {{10, 20}, {30, 40}, {50, 60}});
    MP_path *b = doc_key("p", 20, {{20, 40}, {50, 80}});
    MP_track_delete(b, "x+");
    Tmp r = interp("p", 15);
    ASSERT_TRUE(r);
    ASSERT_EQ(MP_num_points(r.get()), 3);
    EXPECT_FLOAT_EQ(MP_value_read(r.get(), 1, "y"), 60);
    EXPECT_FLOAT_EQ(MP_value_read(r.get(), 2, "x"), 25);  // (50 + 0) / 2
    EXPECT_FLOAT_EQ(MP_value_read(r.get(), 0, "x+"), 55); // (110 + 0) / 2
    EXPECT_FLOAT_EQ(MP_value_read(r.get(), 0, "x-"), 115);
}
