// Keys and point fitting: default handles, shape-keeping insertion, keys of a time-driven path,
// and track ranges.
#include "mp_test_util.h"

#include <cmath>

TEST(MpHandles, DefaultHandlesFollowTheTangent)
{
    MP_path *p = make_path("p", {"x", "x-", "x+"}, {{0}, {3}, {9}});
    for (int i = 0; i < 3; i++)
        MP_default_bezier_handles(p, i, "x");
    EXPECT_EQ(track_values(p, "x-"), (std::vector<float>{-1, 1.5f, 7}));
    EXPECT_EQ(track_values(p, "x+"), (std::vector<float>{1, 4.5f, 11}));

    // Closed: the first point's tangent uses the last point, (3 - 9) / 2.
    MP_closed_write(p, 1);
    MP_default_bezier_handles(p, 0, "x");
    EXPECT_FLOAT_EQ(MP_value_read(p, 0, "x-"), 1);
    EXPECT_FLOAT_EQ(MP_value_read(p, 0, "x+"), -1);
    // Outside the path, or without a handle track: nothing.
    MP_default_bezier_handles(p, 3, "x");
    MP_track_delete(p, "x+");
    MP_default_bezier_handles(p, 1, "x");
    EXPECT_EQ(track_values(p, "x-"), (std::vector<float>{1, 1.5f, 7}));
    MP_path_destroy(p);

    MP_path *one = make_path("one", {"x", "x-", "x+"}, {{5, 0, 0}});
    MP_default_bezier_handles(one, 0, "x");
    EXPECT_EQ(track_values(one, "x-"), (std::vector<float>{5}));
    EXPECT_EQ(track_values(one, "x+"), (std::vector<float>{5}));
    MP_path_destroy(one);
}

// A closed outline of Bezier points with all four handle tracks.
static MP_path *bezier_outline()
{
    MP_path *p = make_path("o", {"x", "y", "x-", "y-", "x+", "y+"},
                           {{0, 0}, {100, 10}, {120, 90}, {10, 110}}, MP_BEZIER, 1);
    for (int i = 0; i < 4; i++) {
        MP_default_bezier_handles(p, i, "x");
        MP_default_bezier_handles(p, i, "y");
    }
    MP_value_write(p, 1, "x+", 140); // an uneven handle, so the split is not symmetric
    return p;
}

// Splitting a Bezier segment keeps the outline: the old segment e at local x is the new
// segment e at x / f for x < f and the new segment e + 1 at (x - f) / (1 - f) beyond.
TEST(MpInsertXY, BezierSplitKeepsTheShape)
{
    const float u = 0.3f; // segment 1 of 4, f = 0.2
    MP_path *before = bezier_outline();
    MP_path *after = bezier_outline();
    ASSERT_EQ(MP_insert_xy_t(after, u), 2);
    ASSERT_EQ(MP_num_points(after), 5);
    EXPECT_EQ(MP_type_read(after, 2), MP_BEZIER);
    EXPECT_NEAR(MP_value_read(after, 2, "x"), MP_eval(before, u, "x"), 1e-4);

    const int e = 1;
    const float f = 4 * u - e;
    for (int seg = 0; seg < 4; seg++) {
        for (float x = 0; x < 1.0f; x += 0.0625f) {
            SCOPED_TRACE(testing::Message() << "segment " << seg << " x " << x);
            float new_seg, new_x;
            if (seg < e) {
                new_seg = (float)seg, new_x = x;
            } else if (seg == e && x < f) {
                new_seg = (float)e, new_x = x / f;
            } else if (seg == e) {
                new_seg = (float)e + 1, new_x = (x - f) / (1 - f);
            } else {
                new_seg = (float)seg + 1, new_x = x;
            }
            const float u_old = (seg + x) / 4, u_new = (new_seg + new_x) / 5;
            for (const char *t : {"x", "y"})
                EXPECT_NEAR(MP_eval(after, u_new, t), MP_eval(before, u_old, t), 2e-3) << t;
        }
    }
    MP_path_destroy(before);
    MP_path_destroy(after);
}

TEST(MpInsertXY, WhereItInsertsAndWhereNot)
{
    static const struct {
        const char *id;
        float u;
        int index, points;
    } cases[] = {
        {"on-a-point", 0.5f, 1, 3},    {"inside", 0.25f, 1, 4},  {"start", 0.000005f, 0, 3},
        {"near-end", 0.999995f, 2, 3}, {"past-end", 1.5f, 2, 3}, {"near-point", 0.500001f, 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        MP_path *p = make_path("p", {"x", "y", "x-", "x+", "y-", "y+"}, {{0, 0}, {10, 20}, {20, 0}},
                               MP_BSPLINE);
        const float x = MP_eval(p, c.u, "x"), y = MP_eval(p, c.u, "y");
        EXPECT_EQ(MP_insert_xy_t(p, c.u), c.index);
        EXPECT_EQ(MP_num_points(p), c.points);
        if (c.points == 4) {
            // The new point lies on the curve and gets default handles (not a Bezier point).
            EXPECT_FLOAT_EQ(MP_value_read(p, 1, "x"), x);
            EXPECT_FLOAT_EQ(MP_value_read(p, 1, "y"), y);
            const float b = (MP_value_read(p, 2, "x") - MP_value_read(p, 0, "x")) / 2;
            EXPECT_FLOAT_EQ(MP_value_read(p, 1, "x+"), x + b / 3);
            EXPECT_FLOAT_EQ(MP_value_read(p, 1, "x-"), x - b / 3);
        }
        MP_path_destroy(p);
    }
}

// On a time-driven open path the argument is a time: the new point lands on the outline at
// that time (the time is mapped to a parameter once, not twice).
TEST(MpInsertXY, TimeDrivenPathMapsTheTimeOnce)
{
    MP_path *before =
        make_path("k", {"t", "x", "y"}, {{0, 0, 0}, {1, 10, 40}, {5, 30, 10}, {6, 0, 0}}, MP_MONO);
    MP_path *after = MP_path_copy(before);
    const float time = 3.5f;
    const int at = MP_insert_xy_t(after, time);
    ASSERT_EQ(MP_num_points(after), 5);
    EXPECT_EQ(at, 2);
    EXPECT_NEAR(MP_value_read(after, at, "x"), MP_eval(before, time, "x"), 1e-4);
    EXPECT_NEAR(MP_value_read(after, at, "y"), MP_eval(before, time, "y"), 1e-4);
    MP_path_destroy(before);
    MP_path_destroy(after);
}

static MP_path *keyed(std::vector<std::vector<float>> rows)
{
    return make_path("k", {"t", "x"}, rows, MP_MONO);
}

TEST(MpKeys, FindAndInsertKeys)
{
    static const struct {
        const char *id;
        int frame, index;
        std::vector<float> times;
    } cases[] = {
        {"present", 5, 1, {1, 5, 9}},
        {"between", 7, 2, {1, 5, 7, 9}},
        {"first", 0, 0, {0, 1, 5, 9}},
        {"append", 12, 3, {1, 5, 9, 12}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        MP_path *p = keyed({{1, 10}, {5, 30}, {9, 50}});
        EXPECT_EQ(MP_insert_key(p, c.frame), c.index);
        EXPECT_EQ(track_values(p, "t"), c.times);
        if (c.times.size() == 4) {
            EXPECT_EQ(MP_value_read(p, c.index, "x"), 0.0f); // an empty key
            EXPECT_EQ(MP_type_read(p, c.index), MP_MONO);
        }
        MP_path_destroy(p);
    }

    // Key frames are the "t" values rounded to integers.
    MP_path *p = keyed({{1, 10}, {5.4f, 30}, {8.5f, 50}});
    EXPECT_EQ(MP_get_key_index(p, 5), 1);
    EXPECT_EQ(MP_get_key_index(p, 9), 2);
    EXPECT_EQ(MP_insert_key(p, 9), 2);
    EXPECT_EQ(MP_num_points(p), 3);
    EXPECT_EQ(MP_get_key_index(p, 6), -1);
    MP_path *nokeys = make_x({1, 2});
    EXPECT_EQ(MP_get_key_index(nokeys, 1), -1);
    EXPECT_EQ(MP_insert_key(nokeys, 1), -1);
    EXPECT_EQ(MP_insert_linear_key(nokeys, 1), -1);
    EXPECT_EQ(MP_num_points(nokeys), 2);
    MP_path_destroy(nokeys);
    MP_path_destroy(p);
}

TEST(MpKeys, LinearAndInterpolatedValues)
{
    static const struct {
        const char *id;
        int frame, index;
        float x;
    } linear[] = {
        {"between", 3, 1, 20},
        {"after", 13, 3, 70},
        {"before", -3, 0, -10},
        {"inside-late", 7, 2, 40},
    };
    for (const auto &c : linear) {
        SCOPED_TRACE(c.id);
        MP_path *p = keyed({{1, 10}, {5, 30}, {9, 50}});
        EXPECT_EQ(MP_insert_linear_key(p, c.frame), c.index);
        EXPECT_FLOAT_EQ(MP_value_read(p, c.index, "x"), c.x);
        EXPECT_EQ(MP_value_read(p, c.index, "t"), (float)c.frame);
        MP_path_destroy(p);
    }

    // Interpolated keys take the curve's value at that time; appended ones only their time.
    MP_path *p = keyed({{1, 10}, {5, 30}, {9, 70}});
    const float at6 = MP_eval(p, 6, "x");
    EXPECT_EQ(MP_insert_interpolated_key(p, 6), 2);
    EXPECT_FLOAT_EQ(MP_value_read(p, 2, "x"), at6);
    EXPECT_EQ(MP_value_read(p, 2, "t"), 6.0f);
    EXPECT_EQ(MP_insert_interpolated_key(p, 20), 4);
    EXPECT_EQ(MP_value_read(p, 4, "x"), 0.0f);
    EXPECT_EQ(MP_insert_interpolated_key(p, 5), 1); // existing key: untouched
    EXPECT_EQ(MP_value_read(p, 1, "x"), 30.0f);
    MP_path_destroy(p);

    // One key: a new key keeps its values; none: only the time.
    MP_path *one = keyed({{4, 12}});
    EXPECT_EQ(MP_insert_linear_key(one, 8), 1);
    EXPECT_EQ(MP_value_read(one, 1, "x"), 12.0f);
    MP_path_destroy(one);
    MP_path *none = keyed({});
    EXPECT_EQ(MP_insert_linear_key(none, 8), 0);
    EXPECT_EQ(track_values(none, "t"), (std::vector<float>{8}));
    MP_path_destroy(none);
}

TEST(MpMinMax, RangeOfATrack)
{
    MP_path *p = make_x({4, -2, 7});
    float lo = 1, hi = 1;
    MP_get_min_max(p, "x", &lo, &hi);
    EXPECT_EQ(lo, -2.0f);
    EXPECT_EQ(hi, 7.0f);
    MP_get_min_max(p, "y", &lo, &hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    MP_path_destroy(p);
    MP_path *e = make_x({});
    lo = hi = 1;
    MP_get_min_max(e, "x", &lo, &hi);
    EXPECT_EQ(lo + hi, 0.0f);
    MP_path_destroy(e);
}
