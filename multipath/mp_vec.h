// Small vector, box and matrix values shared by the curve code, the panel toolkit and the
// outline editor. Plain records; results go to caller storage or are returned by value.
#ifndef ROTO_MP_VEC_H
#define ROTO_MP_VEC_H

#include <cstdint>

struct V2F {
    float x, y;
};

struct V2L {
    int32_t x, y;
};

struct V4F {
    float v[4];
};

// The inclusive corners of a box: x0, y0, x1, y1. The raster library declares the same record
// under the same guard, so a file may include both faces.
#ifndef ROTO_BOX2L_DEFINED
#define ROTO_BOX2L_DEFINED
struct BOX2L {
    int32_t x0, y0, x1, y1;
};
#endif

// 4 x 4 floats, row-major: m[row][column].
struct MX4F {
    float m[4][4];
};

// ---- 2D float vectors
float V2F_dot(const V2F *a, const V2F *b);
void V2F_sub(const V2F *a, const V2F *b, V2F *out); // out = a - b; out may be a or b
float V2F_length(const V2F *v);
float V2F_unit(V2F *v); // scales v to length 1, returns its former length; (0,0) stays, gives 0
void V2F_cpy(V2F *dst, const V2F *src);

// ---- 2D integer vectors and boxes
void V2L_set(V2L *v, int32_t x, int32_t y);
float V2L_dist(const V2L *a, const V2L *b);
float V2L_dist2(const V2L *a, const V2L *b);      // the integer sum of squares, as a float
int BOX2L_inside(const BOX2L *box, const V2L *p); // 1 when p lies inside or on an edge

// ---- 4D vectors and matrices
float V4F_dot(const V4F *a, const V4F *b);
void MX4F_xform4(const V4F *v, const MX4F *m, V4F *out); // row vector v times m; out may be v

#endif
