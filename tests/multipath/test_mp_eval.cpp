// Curve evaluation: bases, segment choice, breaks, closed wrap, time mapping, extrapolation,
// derivatives, and the curves through equally spaced values.
#include "mp_int.h"
#include "mp_test_util.h"

#include <cmath>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

static V4F v4(float a, float b, float c, float d)
{
    return V4F{{a, b, c, d}};
}

TEST(MpBases, ValuesAtKnownPoints)
{
    const V4F p = v4(0, 1, 3, 4);
    // The B-spline approximates: at x = 0 it gives (p0 + 4 p1 + p2) / 6.
    EXPECT_NEAR(mp_bspline(0, &p), (0 + 4 + 3) / 6.0f, 1e-6);
    EXPECT_NEAR(mp_bspline(1, &p), (1 + 12 + 4) / 6.0f, 1e-6);
    // The parabolic blend is Catmull-Rom: through p1 and p2, at x = 0.5 (-p0 + 9 p1 + 9 p2 - p3)
    // / 16.
    EXPECT_FLOAT_EQ(mp_pblend(0, &p), 1);
    EXPECT_FLOAT_EQ(mp_pblend(1, &p), 3);
    EXPECT_FLOAT_EQ(mp_pblend(0.5f, &p), (0 + 9 + 27 - 4) / 16.0f);
    EXPECT_FLOAT_EQ(mp_bezier(0.5f, &p), (0 + 3 + 9 + 4) / 8.0f);
    EXPECT_FLOAT_EQ(mp_linear(0.25f, &p), 1.5f);
    EXPECT_FLOAT_EQ(mp_mono(0, &p), 1);
    EXPECT_FLOAT_EQ(mp_mono(1, &p), 3);
    EXPECT_FLOAT_EQ(mp_localtime(2, 6, 3), 0.25f);
}

TEST(MpBases, MonotoneSlope)
{
    static const struct {
        float a, b, c, m;
    } cases[] = {
        {0, 1, 2, 1}, {0, 1, 1, 0}, {0, 0, 1, 0}, {0, 10, 20, 10}, {0, 1, 10, 2}, {0, 9, 10, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "," << c.b << "," << c.c);
        EXPECT_FLOAT_EQ(mp_slope(c.a, c.b, c.c), c.m);
    }
    // For rising values the monotone curve never overshoots its end values.
    const V4F steep = v4(0, 1, 10, 10);
    for (float x = 0; x <= 1.0f; x += 0.03125f) {
        float y = mp_mono(x, &steep);
        EXPECT_GE(y, 1.0f - 1e-5f);
        EXPECT_LE(y, 10.0f + 1e-5f);
    }
}

// An open path through 0, 10, 20, 30 is straight whatever the curve type.
TEST(MpEval, StraightValuesEveryType)
{
    for (int type = MP_BSPLINE; type <= MP_BEZIER; type++) {
        SCOPED_TRACE(type);
        MP_path *p = make_x({0, 10, 20, 30}, type);
        EXPECT_NEAR(MP_eval(p, 0.5f, "x"), 15.0f, 1e-4);
        EXPECT_EQ(MP_eval(p, 0.0f, "x"), 0.0f);
        EXPECT_EQ(MP_eval(p, -3.0f, "x"), 0.0f);
        EXPECT_EQ(MP_eval(p, 1.0f, "x"), 30.0f);
        EXPECT_EQ(MP_eval(p, 7.0f, "x"), 30.0f);
        MP_path_destroy(p);
    }
}

TEST(MpEval, MessagesAndTinyPaths)
{
    MP_path *p = make_x({});
    CaptureStderr();
    EXPECT_EQ(MP_eval(p, 0.5f, "x"), 0.0f);
    EXPECT_EQ(MP_eval(p, 0.5f, "y"), 0.0f);
    EXPECT_EQ(GetCapturedStderr(),
              "mp ERROR: no points in path 'p'\nmp ERROR: no track 'y' in 'p'\n");
    MP_append_point(p);
    MP_value_write(p, 0, "x", 2.5f);
    EXPECT_EQ(MP_eval(p, 0.7f, "x"), 2.5f);
    EXPECT_EQ(MP_eval_int(p, 0.7f, "x"), 3);
    EXPECT_EQ(MP_eval_deriv(p, 0.7f, "x"), 0.0f);
    MP_value_write(p, 0, "x", -2.5f);
    EXPECT_EQ(MP_eval_int(p, 0.7f, "x"), -2);
    MP_path_destroy(p);
}

// A track looked up once answers what MP_eval answers, with MP_eval's message once, at the
// look-up, when it cannot be evaluated.
TEST(MpEval, PreparedTrack)
{
    MP_path *p = make_path("p", {"t", "x", "x-", "x+"},
                           {{0, 0, -3, 4}, {4, 10, 8, 15}, {10, 30, 25, 31}}, MP_BEZIER);
    MP_track_eval e;
    ASSERT_EQ(MP_eval_prepare(p, "x", &e), 0);
    for (float u : {-1.0f, 0.0f, 0.3f, 2.5f, 4.0f, 7.25f, 9.99f, 10.0f, 12.0f, NAN})
        EXPECT_EQ(MP_eval_track(&e, u), MP_eval(p, u, "x")) << u;
    CaptureStderr();
    EXPECT_EQ(MP_eval_prepare(p, "y", &e), -1);
    EXPECT_EQ(MP_eval_track(&e, 3.0f), 0.0f);
    EXPECT_EQ(MP_eval_track(&e, 5.0f), 0.0f);
    EXPECT_EQ(GetCapturedStderr(), "mp ERROR: no track 'y' in 'p'\n");
    MP_path_destroy(p);
}

// Parameters that are not finite numbers answer some value without touching memory outside
// the path (the address and undefined-behaviour sanitizers watch this test).
TEST(MpEval, NonFiniteParameters)
{
    for (int closed = 0; closed <= 1; closed++) {
        SCOPED_TRACE(closed);
        MP_path *p = make_path("p", {"x", "y"}, {{0, 0}, {10, 5}, {20, 0}}, MP_BSPLINE, closed);
        for (float u : {NAN, INFINITY, -INFINITY, 1e30f, -1e30f}) {
            SCOPED_TRACE(u);
            (void)MP_eval(p, u, "x");
            (void)MP_eval_deriv(p, u, "x");
            (void)MP_eval_extrapolate(p, u, "x");
            const int at = MP_insert_xy_t(p, u);
            EXPECT_GE(at, 0);
            EXPECT_LT(at, MP_num_points(p));
        }
        EXPECT_EQ(MP_num_points(p), 3);
        MP_path_destroy(p);
    }
}

// The phantom value before an open end makes the B-spline start at its first point.
TEST(MpEval, OpenBsplineStartsAtFirstPoint)
{
    MP_path *p = make_x({0, 6, 0});
    EXPECT_NEAR(MP_eval(p, 1e-6f, "x"), 0.0f, 1e-4);
    EXPECT_NEAR(MP_eval(p, 1.0f - 1e-6f, "x"), 0.0f, 1e-4);
    EXPECT_LT(MP_eval(p, 0.5f, "x"), 6.0f); // approximating: below the middle value
    MP_path_destroy(p);
}

TEST(MpEval, ClosedPathWrapsAround)
{
    MP_path *p = make_x({0, 10, 40, 90}, MP_BSPLINE, 1);
    const float at = MP_eval(p, 0.25f, "x");
    EXPECT_EQ(MP_eval(p, 1.25f, "x"), at);
    EXPECT_EQ(MP_eval(p, -0.75f, "x"), at);
    // At u = 0.9 the segment runs from point 3 to point 0, with p0 = v(2) and p3 = v(1).
    const V4F ctrl = v4(40, 90, 0, 10);
    const float x = 4 * 0.9f - 3;
    EXPECT_FLOAT_EQ(MP_eval(p, 0.9f, "x"), mp_bspline(x, &ctrl));
    // And it closes: u = 1 is u = 0.
    EXPECT_FLOAT_EQ(MP_eval(p, 1.0f, "x"), MP_eval(p, 0.0f, "x"));
    MP_path_destroy(p);
}

TEST(MpEval, SegmentTypeOfBezierPoints)
{
    // x but no x- / x+: two Bezier points make a parabolic blend.
    MP_path *p = make_x({0, 10, 40, 50}, MP_BEZIER);
    const V4F ctrl = v4(0, 10, 40, 50);
    EXPECT_FLOAT_EQ(MP_eval(p, 0.5f, "x"), mp_pblend(0.5f, &ctrl));
    // A Bezier point followed by a linear one: a straight line.
    p->points[2].type = MP_LINEAR;
    EXPECT_FLOAT_EQ(MP_eval(p, 0.5f, "x"), 25.0f);
    MP_path_destroy(p);

    // With both handle tracks the handles are the inner control values.
    MP_path *q = make_path("q", {"x", "x-", "x+"}, {{0, 0, 5}, {10, 20, 0}}, MP_BEZIER);
    const V4F bz = v4(0, 5, 20, 10);
    EXPECT_FLOAT_EQ(MP_eval(q, 0.3f, "x"), mp_bezier(0.3f, &bz));
    // A handle track alone ("x-" only) is not enough.
    MP_track_delete(q, "x+");
    const V4F pb = v4(-10, 0, 10, 20);
    EXPECT_FLOAT_EQ(MP_eval(q, 0.3f, "x"), mp_pblend(0.3f, &pb));
    MP_path_destroy(q);
}

TEST(MpEval, BreakMakesACorner)
{
    MP_path *p = make_x({0, 10, 0, 10, 0});
    const float smooth = MP_eval(p, 0.5f, "x");
    EXPECT_GT(std::fabs(smooth), 1.0f); // without the break the B-spline misses point 2
    p->points[2].brk = 1;
    EXPECT_NEAR(MP_eval(p, 0.5f, "x"), 0.0f, 1e-5);         // segment 2-3 starts there
    EXPECT_NEAR(MP_eval(p, 0.5f - 1e-6f, "x"), 0.0f, 1e-3); // segment 1-2 ends there
    EXPECT_NEAR(MP_eval(p, 0.25f, "x"), 40 / 6.0f, 1e-4);   // p3 is the phantom -10
    MP_path_destroy(p);
}

// A path with a "t" track takes times: 0, 10, 20, 30 spreads time linearly over [0, 1].
TEST(MpTime, MappingOfATimeTrack)
{
    MP_path *p = make_path("k", {"t", "x"}, {{0, 0}, {10, 1}, {20, 8}, {30, 27}}, MP_MONO);
    static const struct {
        float time, u;
    } mono[] = {{15, 0.5f}, {-5, 0}, {40, 1}, {0, 0}, {30, 1}, {5, 1 / 6.0f}, {25, 5 / 6.0f}};
    for (const auto &c : mono) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(MP_get_time(p, c.time), c.u, 1e-6);
    }
    // MP_eval at time 15 evaluates every track at parameter 0.5.
    EXPECT_FLOAT_EQ(MP_eval(p, 15, "x"), mp_eval_param(p, 0.5f, "x"));
    EXPECT_NE(MP_eval(p, 15, "x"), MP_eval(p, 0.5f, "x"));
    EXPECT_NEAR(MP_eval(p, 15, "t"), 15.0f, 1e-4);

    // With linear "t" points the inversion is linear in the segment.
    MP_type_write(p, 0, MP_LINEAR);
    EXPECT_NEAR(MP_get_time(p, 12), (1 + 0.2f) / 3, 1e-6);
    MP_path_destroy(p);
}

// Uneven key times: the inversion (bisection then Newton) finds the parameter at which the
// monotone "t" curve reaches the time.
TEST(MpTime, InversionOfUnevenKeys)
{
    MP_path *p = make_path("k", {"t"}, {{1}, {2}, {9}, {10}, {40}}, MP_MONO);
    p->points[3].brk = 1;
    for (float time = 1.0f; time <= 40.0f; time += 0.75f) {
        SCOPED_TRACE(time);
        const float u = MP_get_time(p, time);
        EXPECT_NEAR(mp_eval_param(p, u, "t"), time, 2e-3f * (1 + time / 10));
    }
    MP_path_destroy(p);

    // Without a "t" track the argument is already a parameter.
    MP_path *q = make_x({0, 1});
    EXPECT_EQ(MP_get_time(q, 0.3f), 0.3f);
    MP_path_destroy(q);
}

TEST(MpExtrapolate, StraightContinuation)
{
    MP_path *p = make_x({0, 10, 20});
    EXPECT_FLOAT_EQ(MP_eval_extrapolate(p, -0.5f, "x"), -10.0f);
    EXPECT_FLOAT_EQ(MP_eval_extrapolate(p, 1.5f, "x"), 30.0f);
    EXPECT_FLOAT_EQ(MP_eval_extrapolate(p, 0.5f, "x"), MP_eval(p, 0.5f, "x"));
    MP_path_destroy(p);

    MP_path *k = make_path("k", {"t", "x"}, {{0, 0}, {10, 5}, {20, 20}}, MP_MONO);
    EXPECT_FLOAT_EQ(MP_eval_extrapolate(k, -10, "x"), -5.0f);
    EXPECT_FLOAT_EQ(MP_eval_extrapolate(k, 30, "x"), 35.0f);
    EXPECT_FLOAT_EQ(MP_eval_extrapolate(k, 10, "x"), 5.0f);
    CaptureStderr();
    EXPECT_EQ(MP_eval_extrapolate(k, 30, "q"), 0.0f);
    EXPECT_EQ(GetCapturedStderr(), "mp ERROR: no track 'q' in 'k'\n");
    MP_path_destroy(k);
}

// The derivative with respect to the local parameter agrees with a difference quotient of
// the value, for every type; the parabolic blend has the Catmull-Rom tangents at its points.
TEST(MpDeriv, MatchesDifferenceQuotient)
{
    for (int type = MP_BSPLINE; type <= MP_BEZIER; type++) {
        SCOPED_TRACE(type);
        MP_path *p = make_path("p", {"x", "x-", "x+"},
                               {{0, -1, 1}, {4, 3, 6}, {5, 4, 7}, {11, 9, 12}}, type);
        for (float u : {0.1f, 0.45f, 0.8f}) {
            SCOPED_TRACE(u);
            const float h = 1e-3f;
            // dx/du = 3 dx/dlocal on a 4-point open path
            float dq = (MP_eval(p, u + h, "x") - MP_eval(p, u - h, "x")) / (2 * h) / 3;
            EXPECT_NEAR(MP_eval_deriv(p, u, "x"), dq, 0.05f);
        }
        MP_path_destroy(p);
    }
    MP_path *cr = make_x({0, 4, 5, 11}, MP_PBLEND);
    EXPECT_NEAR(MP_eval_deriv(cr, 1 / 3.0f, "x"), (5 - 0) / 2.0f, 1e-3);
    EXPECT_NEAR(MP_eval_deriv(cr, 2 / 3.0f - 1e-6f, "x"), (11 - 4) / 2.0f, 1e-3);
    // The open ends are clamped inside the path instead of answering an end value.
    EXPECT_NEAR(MP_eval_deriv(cr, -1, "x"), MP_eval_deriv(cr, 0.000001f, "x"), 1e-6);
    MP_path_destroy(cr);
}

TEST(MpSpaced, FillAndCurves)
{
    V4F p;
    EXPECT_FLOAT_EQ(fill_v3(&p, 1, 2, 4, 0.25f), 0.5f);
    EXPECT_EQ(std::vector<float>(p.v, p.v + 4), (std::vector<float>{0, 1, 2, 4}));
    EXPECT_FLOAT_EQ(fill_v3(&p, 1, 2, 4, 0.75f), 0.5f);
    EXPECT_EQ(std::vector<float>(p.v, p.v + 4), (std::vector<float>{1, 2, 4, 6}));
    EXPECT_EQ(fill_v3(&p, 1, 2, 4, -1), 0.0f);
    EXPECT_EQ(fill_v5(&p, 1, 2, 4, 8, 16, 3), 1.0f);
    EXPECT_EQ(std::vector<float>(p.v, p.v + 4), (std::vector<float>{4, 8, 16, 24}));
    EXPECT_NEAR(fill_v4(&p, 1, 2, 4, 8, 0.5f), 0.5f, 1e-5);
    EXPECT_EQ(std::vector<float>(p.v, p.v + 4), (std::vector<float>{1, 2, 4, 8}));

    static const struct {
        const char *id;
        float got, want;
    } cases[] = {
        {"linear2-below", linear2(3, 5, -1), 3},
        {"linear2-above", linear2(3, 5, 2), 5},
        {"linear2-mid", linear2(3, 5, 0.25f), 3.5f},
        {"bspline2", bspline2(3, 5, 0.5f), 4},
        {"pblend2", pblend2(3, 5, 0.5f), 4},
        {"linear3", linear3(0, 2, 10, 0.75f), 6},
        {"linear4", linear4(0, 1, 2, 3, 0.5f), 1.5f},
        {"linear5", linear5(0, 1, 2, 3, 4, 0.375f), 1.5f},
        {"pblend3-at-value", pblend3(0, 7, 1, 0.5f), 7},
        {"pblend5-at-value", pblend5(0, 7, 1, 9, 3, 0.75f), 9},
        {"bspline3-end", bspline3(2, 9, 4, 0), 2},
        {"bspline5-straight", bspline5(0, 1, 2, 3, 4, 0.625f), 2.5f},
        {"extrapolate-inside", bspline5_extrapolate(0, 1, 2, 3, 4, 0.625f), 2.5f},
        {"extrapolate-beyond", bspline5_extrapolate(0, 1, 2, 3, 4, 1.5f), 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_NEAR(c.got, c.want, 1e-5);
    }
}
