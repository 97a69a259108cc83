// Vector, box and matrix helpers.
#include "mp_vec.h"

#include <gtest/gtest.h>

// Checks the 2D float and integer vector helpers, the box containment test and the 4x4 row-vector
// transform against hand-worked values; each test builds its own data and shares no state.
TEST(MpVec, FloatVectors)
{
    V2F v = {3, 4}, w = {1, -2}, out;
    EXPECT_FLOAT_EQ(V2F_dot(&v, &w), -5);
    V2F_sub(&v, &w, &out);
    EXPECT_FLOAT_EQ(out.x, 2);
    EXPECT_FLOAT_EQ(out.y, 6);
    EXPECT_FLOAT_EQ(V2F_length(&v), 5);
    // V2F_unit normalises in place and returns the old length: (3, 4) becomes (0.6, 0.8) and 5
    // comes back.
    EXPECT_FLOAT_EQ(V2F_unit(&v), 5);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    V2F zero = {0, 0};
    // A zero vector returns 0 and stays (0, 0) instead of being divided by its length.
    EXPECT_EQ(V2F_unit(&zero), 0.0f);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    V2F_cpy(&out, &w);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, -2.0f);
}

TEST(MpVec, IntegerVectorsAndBoxes)
{
    V2L a, b;
    V2L_set(&a, 0, 0);
    V2L_set(&b, 3, 4);
    EXPECT_EQ(V2L_dist2(&a, &b), 25.0f);
    EXPECT_EQ(V2L_dist(&a, &b), 5.0f);
    // Far-apart points: the squares exceed 32 bits and must not wrap.
    V2L far;
    V2L_set(&far, -2000000000, 2000000000);
    V2L_set(&b, 2000000000, -2000000000);
    // dx = 4e9 and dy = -4e9, so the sum of squares is 1.6e19 + 1.6e19 = 3.2e19.
    EXPECT_FLOAT_EQ(V2L_dist2(&far, &b), 3.2e19f);

    // The cases show both edges count as inside: x runs 10 to 30 and y 20 to 40.
    const BOX2L box = {10, 20, 30, 40};
    static const struct {
        int x, y, inside;
    } cases[] = {
        {10, 20, 1}, {30, 40, 1}, {10, 40, 1}, {30, 20, 1}, {20, 20, 1}, {10, 30, 1},
        {9, 30, 0},  {31, 30, 0}, {20, 19, 0}, {20, 41, 0}, {20, 30, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        V2L p;
        V2L_set(&p, c.x, c.y);
        EXPECT_EQ(BOX2L_inside(&box, &p), c.inside);
    }
}

TEST(MpVec, MatrixRowVectorProduct)
{
    const MX4F m = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    V4F v = {{1, 0, -1, 2}};
    V4F out;
    // Row vector times matrix: out[0] = 1*1 + 0*5 + (-1)*9 + 2*13 = 18.
    MX4F_xform4(&v, &m, &out);
    EXPECT_EQ(std::vector<float>(out.v, out.v + 4), (std::vector<float>{18, 20, 22, 24}));
    // Passing v as both input and output must give the same product as a separate output.
    MX4F_xform4(&v, &m, &v); // in place
    EXPECT_EQ(std::vector<float>(v.v, v.v + 4), (std::vector<float>{18, 20, 22, 24}));
    const V4F a = {{1, 2, 3, 4}};
    // 1 + 4 + 9 + 16 = 30.
    EXPECT_EQ(V4F_dot(&a, &a), 30.0f);
}
