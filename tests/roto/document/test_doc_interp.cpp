// The shape of a path between its keys: neighbour choice, the linear blend of two keys and the
// parabolic-blend weights of three and four keys through the key times.
#include "doc_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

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

// Per-point data of a later kind (a track every key has besides the six) travels between the
// keys as x and y do; a track only some of the blended keys have is left out; a document of the
// six tracks alone blends exactly as before.
TEST(DocInterp, EveryTrackTheKeysShareIsBlended)
{
    doc_reset();
    static const char *const extra[] = {"feather"};
    static const char *const other[] = {"only_here"};
    MP_path *a = doc_key("p", 0, {{0, 0}, {10, 0}});
    MP_path *b = doc_key("p", 10, {{10, 0}, {20, 0}});
    for (MP_path *k : {a, b})
        MP_track_add(k, 1, extra);
    MP_value_write(a, 0, "feather", 2);
    MP_value_write(a, 1, "feather", -4);
    MP_value_write(b, 0, "feather", 12);
    MP_value_write(b, 1, "feather", 6);
    MP_track_add(a, 1, other);
    Tmp r = interp("p", 2.5f);
    ASSERT_TRUE(r);
    ASSERT_GE(MP_get_track_index(r.get(), "feather"), 0);
    EXPECT_EQ(MP_get_track_index(r.get(), "only_here"), -1);
    // The linear blend of two keys: 0.75 of frame 0's and 0.25 of frame 10's.
    EXPECT_FLOAT_EQ(MP_value_read(r.get(), 0, "feather"), 0.75f * 2 + 0.25f * 12);
    EXPECT_FLOAT_EQ(MP_value_read(r.get(), 1, "feather"), 0.75f * -4 + 0.25f * 6);
    EXPECT_FLOAT_EQ(MP_value_read(r.get(), 1, "x"), 12.5f);
    // The six tracks come first, in their order: what a document without more has always had.
    ASSERT_EQ(MP_num_tracks(r.get()), DOC_N_TRACKS + 1);
    for (int j = 0; j < DOC_N_TRACKS; j++)
        EXPECT_STREQ(MP_get_track_name(r.get(), j), tracks[j]);
}

// The index of paths and keys against a walk over every record, after every kind of change to
// the list: the document's own record operations, and changes made to the multipath directly.
TEST(DocIndex, FollowsEveryChangeOfTheList)
{
    ROTO_doc *doc = doc_new();
    doc->mp = MP_new();
    std::mt19937 rng(4040);
    auto scan = [&](const std::string &path) {
        std::vector<std::pair<int, MP_path *>> keys;
        for (MP_path *p = doc->mp->first; p; p = p->next) {
            const char *n = MP_path_name(p);
            const char *dot = std::strchr(n, '.');
            if (dot && std::string(n, (size_t)(dot - n)) == path)
                keys.push_back({mp_frame_number(n), p});
        }
        std::sort(keys.begin(), keys.end(), [](const auto &x, const auto &y) {
            return x.first != y.first
                       ? x.first < y.first
                       : std::strcmp(MP_path_name(x.second), MP_path_name(y.second)) < 0;
        });
        return keys;
    };
    const char *const paths[] = {"a", "b", "path_10", "path_2"};
    for (int step = 0; step < 600; step++) {
        const std::string path = paths[rng() % 4];
        const int frame = (int)(rng() % 40);
        const std::string name = path + "." + std::to_string(frame);
        MP_path *at = MP_path_find(doc->mp, name.c_str());
        switch (rng() % 6) {
        case 0: // added by the document, or straight into the multipath
        case 1:
            if (!at) {
                MP_path *k = MP_path_new(name.c_str(), DOC_N_CONSTANTS, constants, 0, nullptr);
                if (rng() % 2)
                    ASSERT_GE(doc_add_record(doc, k), 0);
                else
                    ASSERT_GE(MP_path_add(doc->mp, k), 0);
            }
            break;
        case 2:
            if (!at) {
                MP_path *k = MP_path_new(name.c_str(), DOC_N_CONSTANTS, constants, 0, nullptr);
                ASSERT_GE(doc_insert_record(doc, k, (int)(rng() % 8)), 0);
            }
            break;
        case 3:
            if (at) {
                if (rng() % 2)
                    doc_delete_record(doc, at, 1);
                else
                    MP_path_delete(doc->mp, at, 1);
            }
            break;
        default: { // renamed to another frame of another path
            const std::string to = std::string(paths[rng() % 4]) + "." + std::to_string(rng() % 40);
            if (at && !MP_path_find(doc->mp, to.c_str())) {
                if (rng() % 2)
                    doc_rename_record(doc, at, to.c_str());
                else
                    MP_path_rename(at, to.c_str());
            }
            break;
        }
        }
        std::vector<std::string> want_names;
        for (const char *p : paths)
            if (!scan(p).empty())
                want_names.push_back(p);
        ASSERT_EQ(doc_path_names(doc), want_names) << step;
        for (const char *p : paths) {
            const auto want = scan(p);
            const std::vector<DOC_key> &got = doc_keys(doc, p);
            ASSERT_EQ(got.size(), want.size()) << step << " " << p;
            for (size_t i = 0; i < want.size(); i++) {
                ASSERT_EQ(got[i].frame, want[i].first);
                ASSERT_EQ(got[i].rec, want[i].second);
            }
            // The key first in the document, and the key at a frame.
            MP_path *first = nullptr;
            for (MP_path *q = doc->mp->first; q && !first; q = q->next)
                for (const auto &k : want)
                    if (k.second == q)
                        first = q;
            ASSERT_EQ(doc_first_key(doc, p), first) << step << " " << p;
            const int f = (int)(rng() % 40);
            const std::string n = std::string(p) + "." + std::to_string(f);
            ASSERT_EQ(doc_key_at(doc, p, f), MP_path_find(doc->mp, n.c_str()));
        }
    }
    doc_destroy(doc);
}

// Two documents side by side: each one's operations see its own paths only.
TEST(DocIndex, TwoDocumentsDoNotMix)
{
    doc_reset();
    doc_key("p", 1, {{0, 0}, {4, 0}});
    doc_key("p", 9, {{8, 0}, {12, 0}});
    ROTO_doc *other = doc_new();
    other->mp = MP_new();
    MP_path *k = MP_path_new("p.5", DOC_N_CONSTANTS, constants, DOC_N_TRACKS, tracks);
    MP_append_points(k, 2);
    MP_value_write(k, 1, "x", 100);
    ASSERT_GE(doc_add_record(other, k), 0);
    EXPECT_EQ(doc_keys(&roto_doc, "p").size(), 2u);
    EXPECT_EQ(doc_keys(other, "p").size(), 1u);
    MP_path *mine = doc_shape(&roto_doc, "p", 5);
    MP_path *theirs = doc_shape(other, "p", 5);
    ASSERT_TRUE(mine && theirs);
    EXPECT_FLOAT_EQ(MP_value_read(mine, 1, "x"), 8);
    EXPECT_EQ(theirs, k); // its only key
    MP_path_destroy(mine);
    EXPECT_NE(doc_key_add(other, "p", 7), nullptr);
    EXPECT_EQ(doc_keys(other, "p").size(), 2u);
    EXPECT_EQ(doc_keys(&roto_doc, "p").size(), 2u);
    EXPECT_EQ(doc_key_at(&roto_doc, "p", 7), nullptr);
    doc_destroy(other);
}

// A multipath put in place of another (which a program that starts over, or a test, does) is
// indexed afresh, even after as many changes as the old one had and at the same address.
TEST(DocIndex, AReplacedMultipathIsIndexedAfresh)
{
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        if (head)
            MP_destroy(head);
        head = MP_new();
        const std::string path = round % 2 ? "odd" : "even";
        for (int f = 0; f < 4; f++)
            MP_path_add(head, MP_path_new((path + "." + std::to_string(f)).c_str(), DOC_N_CONSTANTS,
                                          constants, 0, nullptr));
        EXPECT_EQ(doc_path_names(&roto_doc), std::vector<std::string>{path});
        ASSERT_EQ(doc_keys(&roto_doc, path.c_str()).size(), 4u);
        EXPECT_EQ(MP_path_name(doc_first_key(&roto_doc, path.c_str())), path + ".0");
    }
}
