// The scene of the editor's benchmarks: closed paths of 40 Bezier points, as an artist draws
// them round film-frame shapes.
#ifndef ROTO_BENCH_BENCH_SCENE_H
#define ROTO_BENCH_BENCH_SCENE_H

#include "document.h"
#include "mp.h"

#include <cmath>

// A closed path of 40 Bezier points around (cx, cy), the handles a third of the way to the
// neighbours.
inline MP_path *bench_blob(const char *name, float cx, float cy, float radius, int k)
{
    static const char *const tracks6[6] = {"x", "y", "x-", "y-", "x+", "y+"};
    MP_path *p = MP_path_new(name, DOC_N_CONSTANTS, constants, 6, tracks6);
    const int n = 40;
    MP_append_points(p, n);
    auto at = [&](int i, float *x, float *y) {
        const float t = 6.2831853f * (float)i / n;
        const float r = radius * (1 + 0.25f * std::sin(5 * t + (float)k));
        *x = cx + r * std::cos(t);
        *y = cy + r * std::sin(t);
    };
    for (int i = 0; i < n; i++) {
        float x, y, xp, yp, xn, yn;
        at(i, &x, &y);
        at(i - 1, &xp, &yp);
        at(i + 1, &xn, &yn);
        MP_value_write(p, i, "x", x);
        MP_value_write(p, i, "y", y);
        MP_value_write(p, i, "x-", x - (xn - xp) / 6);
        MP_value_write(p, i, "y-", y - (yn - yp) / 6);
        MP_value_write(p, i, "x+", x + (xn - xp) / 6);
        MP_value_write(p, i, "y+", y + (yn - yp) / 6);
        MP_type_write(p, i, MP_BEZIER);
    }
    MP_closed_write(p, 1);
    MP_constant_write(p, "interior", k == 9 ? 1.0f : 0.0f);
    MP_constant_write(p, "blur", k % 2 ? (float)std::exp(std::log(0.25) / 8) : 0.0f);
    MP_constant_write(p, "valid", 1);
    MP_constant_write(p, "blur_flag", (float)(k % 3));
    return p;
}

#endif
