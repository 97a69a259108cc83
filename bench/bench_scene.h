// The scene of the editor's benchmarks: closed paths of 40 Bezier points, as an artist draws
// them round film-frame shapes.
#ifndef ROTO_BENCH_BENCH_SCENE_H
#define ROTO_BENCH_BENCH_SCENE_H

#include "bench_displays.h"
#include "document.h"
#include "editor.h"
#include "frames.h"
#include "mp.h"

#include <cmath>
#include <string>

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

// The editor's state afresh on display `on` (see bench_open_display), a new window manager and
// frames 1 to 8 in the frame options; false when the display cannot be had.
inline bool bench_editor_start(const std::string &on)
{
    if (!bench_open_display(on))
        return false;
    hui_reset();
    editor_reset();
    frames_reset();
    document_reset();
    if (qmgr)
        QMGR_destroy(qmgr);
    qmgr = QMGR_new();
    char prog[] = "bench", a[] = "-a", one[] = "1", z[] = "-z", eight[] = "8";
    char *argv[] = {prog, a, one, z, eight, nullptr};
    int argc = 5;
    ani = ANI_parse(&argc, argv);
    return true;
}

// The scene's document: ten paths of 40 Bezier points keyed at frame 1, "p0" to "p9", spread
// over a frame of w x h.
inline void bench_scene_document(int w, int h)
{
    head = MP_new();
    for (int k = 0; k < 10; k++) {
        const std::string name = "p" + std::to_string(k) + ".1";
        MP_path_add(head, bench_blob(name.c_str(), (float)w * (0.2f + 0.06f * (float)k),
                                     (float)h * (0.3f + 0.04f * (float)k),
                                     (float)h * (0.2f + 0.02f * (float)(k % 5)), k));
    }
}

#endif
