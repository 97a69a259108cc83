// Vector, box and matrix helpers.
#include "mp_vec.h"

#include <cmath>
#include <cstdint>

float V2F_dot(const V2F *a, const V2F *b)
{
    return a->x * b->x + a->y * b->y;
}

void V2F_sub(const V2F *a, const V2F *b, V2F *out)
{
    float x = a->x - b->x, y = a->y - b->y;
    out->x = x;
    out->y = y;
}

float V2F_length(const V2F *v)
{
    return std::sqrt(v->x * v->x + v->y * v->y);
}

float V2F_unit(V2F *v)
{
    float len = V2F_length(v);
    if (len != 0.0f) {
        v->x /= len;
        v->y /= len;
    }
    return len;
}

void V2F_cpy(V2F *dst, const V2F *src)
{
    *dst = *src;
}

void V2L_set(V2L *v, int32_t x, int32_t y)
{
    v->x = x;
    v->y = y;
}

// The squares are summed as 64-bit unsigned integers, so far-apart points do not overflow;
// only a sum beyond 64 bits (coordinates near the int32 limits) is added in double precision.
static double dist2(const V2L *a, const V2L *b)
{
    int64_t dx = (int64_t)a->x - b->x, dy = (int64_t)a->y - b->y;
    uint64_t ax = (uint64_t)(dx < 0 ? -dx : dx), ay = (uint64_t)(dy < 0 ? -dy : dy);
    uint64_t sx = ax * ax, sy = ay * ay;
    if (sx > UINT64_MAX - sy)
        return (double)sx + (double)sy;
    return (double)(sx + sy);
}

float V2L_dist(const V2L *a, const V2L *b)
{
    return std::sqrt((float)dist2(a, b));
}

float V2L_dist2(const V2L *a, const V2L *b)
{
    return (float)dist2(a, b);
}

int BOX2L_inside(const BOX2L *box, const V2L *p)
{
    return box->x0 <= p->x && p->x <= box->x1 && box->y0 <= p->y && p->y <= box->y1;
}

float V4F_dot(const V4F *a, const V4F *b)
{
    return a->v[0] * b->v[0] + a->v[1] * b->v[1] + a->v[2] * b->v[2] + a->v[3] * b->v[3];
}

void MX4F_xform4(const V4F *v, const MX4F *m, V4F *out)
{
    V4F r;
    for (int j = 0; j < 4; j++)
        r.v[j] = v->v[0] * m->m[0][j] + v->v[1] * m->m[1][j] + v->v[2] * m->m[2][j] +
                 v->v[3] * m->m[3][j];
    *out = r;
}
