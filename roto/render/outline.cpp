// Outlines: a path's shape at an instant, flattened into the straight edges of a fill context
// adaptively, so that no piece lies more than 0.2 pixels from the curve.
#include "render_int.h"

#include "document.h"

#include <cmath>
#include <string>
#include <vector>

namespace roto_render
{

namespace
{

// A shape's "x" and "y" tracks, looked up once for the many samples of its outline.
struct ShapeXY {
    MP_track_eval x, y;
    explicit ShapeXY(const MP_path *shape)
    {
        MP_eval_prepare(shape, "x", &x);
        MP_eval_prepare(shape, "y", &y);
    }
};

void eval_xy(const ShapeXY &shape, float u, float out[2])
{
    out[0] = MP_eval_track(&shape.x, u);
    out[1] = MP_eval_track(&shape.y, u);
}

// The points of a segment [a, a + d] of a shape at a + d i / n, i = 0 .. n: the ends and
// middles of its n / 2 equal pieces. The same parameter computed for n and for 2n (i and 2i)
// is the same float (the doubling of a product and of a divisor is exact), so a point once
// evaluated serves every later use.
struct SegmentPoints {
    std::vector<float> xy; // n + 1 points, x and y each
    int n = 0;
    std::vector<float> spare; // the next xy, kept for its memory
};

void eval_segment(const ShapeXY &shape, float a, float d, int n, SegmentPoints *s)
{
    std::vector<float> &next = s->spare;
    next.resize((size_t)(n + 1) * 2);
    for (int i = 0; i <= n; i++) {
        if (s->n > 0 && n == 2 * s->n && i % 2 == 0) { // evaluated before, at i / 2
            next[(size_t)i * 2] = s->xy[(size_t)i];
            next[(size_t)i * 2 + 1] = s->xy[(size_t)i + 1];
        } else {
            eval_xy(shape, a + d * (float)i / (float)n, &next[(size_t)i * 2]);
        }
    }
    s->xy.swap(next);
    s->n = n;
}

// True when one of the n / 2 equal pieces of the segment bends more than 0.2 pixels from the
// chord between its ends, in x or in y (its middle against its ends' mean).
bool too_coarse(const SegmentPoints &s)
{
    for (int j = 0; j < s.n; j += 2) {
        const float *p0 = &s.xy[(size_t)j * 2], *pm = p0 + 2, *p1 = p0 + 4;
        if (std::fabs(pm[0] - (p0[0] + p1[0]) * 0.5f) > 0.2f)
            return true;
        if (std::fabs(pm[1] - (p0[1] + p1[1]) * 0.5f) > 0.2f)
            return true;
    }
    return false;
}

} // namespace

void outline(ROTO_fill_ctx *ctx, const MP_path *path, Box *box)
{
    int n = MP_num_points(path);
    int closed = MP_closed_read(path);
    const ShapeXY shape(path);
    int segments = closed ? n : n - 1;
    float d = 1.0f / (float)segments;
    float first[2], prev[2];
    eval_xy(shape, 0.0f, first);
    prev[0] = first[0];
    prev[1] = first[1];
    *box = Box{(int)first[0], (int)first[1], (int)first[0], (int)first[1]};
    SegmentPoints pts;
    for (int w = 0; w < segments; w++) {
        float a = (float)w / (float)segments;
        // k pieces, tested on the points at 2k; at 64 the points at 64 are the last tested.
        int k = 4;
        pts.n = 0;
        eval_segment(shape, a, d, 2 * k, &pts);
        while (k < 64 && too_coarse(pts)) {
            k *= 2;
            if (k < 64)
                eval_segment(shape, a, d, 2 * k, &pts);
        }
        const int step = pts.n / k;
        for (int i = 1; i <= k; i++) {
            float p[2];
            if (closed && w == segments - 1 && i == k) {
                // Back at parameter 0: end exactly where the outline began so it is closed.
                p[0] = first[0];
                p[1] = first[1];
            } else {
                p[0] = pts.xy[(size_t)(i * step) * 2];
                p[1] = pts.xy[(size_t)(i * step) * 2 + 1];
            }
            roto_ctx_edge(ctx, prev, p);
            box->add(p);
            prev[0] = p[0];
            prev[1] = p[1];
        }
    }
    if (!closed)
        roto_ctx_edge(ctx, prev, first);
}

} // namespace roto_render
